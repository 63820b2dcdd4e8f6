"""The form of the page as a user meets it; run by test_page.py, which sets PAGE."""
import unittest

PAGE = None  # the module test_page, with its browser


class Form(unittest.TestCase):
    pass
