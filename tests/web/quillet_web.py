"""What the browser tests share: the native program run as a shell would,
the page's quillet.run called in the browser, and bitmaps read back."""
import base64
import os
import shutil
import tempfile

from program_run import run_piped, shell_status


def run_native(program, args, bitmap, input_text):
    """The native program in a new empty folder: `bitmap` (bytes or None) as
    the file args[0] names, `input_text` piped in. Returns the result as
    quillet.run gives it: status as a shell shows it, stdout, stderr, pcb."""
    folder = tempfile.mkdtemp(prefix="quillet-native-")
    try:
        if args and bitmap is not None:
            path = os.path.join(folder, args[0])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(bitmap)
        done = run_piped([program] + list(args), directory=folder, input=input_text.encode(),
                         argv0="quillet")
        if not done.started or done.timed_out:
            raise AssertionError("the native program did not run to its end: %s" % done)
        pcb = None
        if len(args) > 1:
            target = os.path.join(folder, args[1])
            is_bitmap = (args and bitmap is not None and os.path.exists(target) and
                         os.path.samefile(target, os.path.join(folder, args[0])))
            if os.path.isfile(target) and not is_bitmap:
                with open(target, "rb") as f:
                    pcb = f.read()
        return {"status": shell_status(done), "stdout": done.out.decode("utf-8", "replace"),
                "stderr": done.err.decode("utf-8", "replace"), "pcb": pcb}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# In the page: bytes travel as base64 both ways.
PAGE_HELPERS = """
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
"""


def run_in_page(driver, args, bitmap, input_text):
    """quillet.run in the page, with the result in the form of run_native."""
    script = PAGE_HELPERS + """
  const [args, bitmap, input, done] = arguments;
  quillet.run(args, bitmap === null ? null : fromBase64(bitmap), input)
    .then((r) => done({status: r.status, stdout: r.stdout, stderr: r.stderr,
                       pcb: r.pcb === null ? null : toBase64(r.pcb)}))
    .catch((e) => done({error: String(e)}));
"""
    encoded = None if bitmap is None else base64.b64encode(bitmap).decode()
    result = driver.execute_async_script(script, list(args), encoded, input_text)
    if "error" in result:
        raise AssertionError("quillet.run failed: " + result["error"])
    if result["pcb"] is not None:
        result["pcb"] = base64.b64decode(result["pcb"])
    return result


def page_pcb(driver):
    """The file the page offers for download, or None."""
    encoded = driver.execute_async_script(PAGE_HELPERS + """
  const done = arguments[0];
  const pcb = quillet.test.pcb();
  if (!pcb) done(null);
  else pcb.then((bytes) => done(toBase64(bytes)));""")
    return None if encoded is None else base64.b64decode(encoded)


def read_rows(path):
    with open(path) as f:
        return [line.rstrip("\n") for line in f if line.strip()]
