"""A KiCad board as KiCad's own pcbnew Python module reads and plots it
(run with /usr/bin/python3, the python that Debian's kicad belongs to).
Written for KiCad 9's module; where KiCad 6's differs, both are served."""
import dataclasses
import os

import pcbnew


def point_mm(x, y):
    """A point in millimetres: VECTOR2I since KiCad 7, wxPoint in KiCad 6."""
    if hasattr(pcbnew, "VECTOR2I_MM"):
        return pcbnew.VECTOR2I_MM(x, y)
    return point_mm(x, y)


def board_io():
    """KiCad's board-file plug-ins: PCB_IO_MGR since KiCad 8, IO_MGR before."""
    return getattr(pcbnew, "PCB_IO_MGR", None) or pcbnew.IO_MGR


@dataclasses.dataclass
class Item:
    kind: str    # "track" (copper) or "line" (a graphic segment)
    layer: str   # KiCad's own name of the layer: F.Cu, In1.Cu, B.SilkS, Edge.Cuts, ...
    x1: int      # nanometres, Y down
    y1: int
    x2: int
    y2: int
    width: int


@dataclasses.dataclass
class Board:
    items: list      # every track and graphic segment
    others: list     # descriptions of anything else on the board
    copper_layers: int


def load_board(path):
    board = pcbnew.LoadBoard(path)
    if board is None:
        raise AssertionError("pcbnew could not load %s" % path)
    items, others = [], []
    name = board.GetStandardLayerName  # pcb-rnd names the inner layers Inner1.Cu ...
    for track in board.GetTracks():
        if track.GetClass() != "PCB_TRACK":
            others.append("%s on %s" % (track.GetClass(), name(track.GetLayer())))
            continue
        start, end = track.GetStart(), track.GetEnd()
        items.append(Item("track", name(track.GetLayer()), start.x, start.y,
                          end.x, end.y, track.GetWidth()))
    for drawing in board.GetDrawings():
        layer = name(drawing.GetLayer())
        if drawing.GetClass() != "PCB_SHAPE" or drawing.GetShape() != pcbnew.SHAPE_T_SEGMENT:
            others.append("%s (%s) on %s" % (drawing.GetClass(), drawing.ShowShape(), layer))
            continue
        start, end = drawing.GetStart(), drawing.GetEnd()
        items.append(Item("line", layer, start.x, start.y, end.x, end.y, drawing.GetWidth()))
    others += ["footprint %s" % f.GetReference() for f in board.GetFootprints()]
    others += ["zone on %s" % z.GetLayerName() for z in board.Zones()]
    return Board(items, others, board.GetCopperLayerCount())


def plot_gerber(board_path, layer_name, folder):
    """Plots one layer to a Gerber file in `folder` with KiCad's plotter, as
    File > Plot would with its defaults, less the drawing sheet and the
    board edges; returns the file's path."""
    board = pcbnew.LoadBoard(board_path)
    plotter = pcbnew.PLOT_CONTROLLER(board)
    options = plotter.GetPlotOptions()
    options.SetOutputDirectory(os.path.abspath(folder))
    options.SetPlotFrameRef(False)
    if hasattr(options, "SetExcludeEdgeLayer"):  # KiCad 6 adds the edges to every layer unless told
        options.SetExcludeEdgeLayer(True)
    options.SetUseAuxOrigin(False)
    options.SetMirror(False)
    options.SetAutoScale(False)
    options.SetScale(1)
    options.SetCreateGerberJobFile(False)
    layer = board.GetLayerID(layer_name)
    if layer < 0:
        raise AssertionError("the board has no layer %s" % layer_name)
    plotter.SetLayer(layer)
    if not plotter.OpenPlotfile(layer_name.replace(".", "_"), pcbnew.PLOT_FORMAT_GERBER, layer_name):
        raise AssertionError("KiCad could not open a plot file in %s" % folder)
    plotted = plotter.PlotLayer()
    path = plotter.GetPlotFileName()
    plotter.ClosePlot()
    if not plotted:
        raise AssertionError("KiCad did not plot %s" % layer_name)
    return path


def add_outline(board, left, top, right, bottom):
    """A board outline: the rectangle from (left, top) to (right, bottom) mm
    in 0.1 mm lines on Edge.Cuts."""
    corners = ((left, top), (right, top), (right, bottom), (left, bottom))
    for (x1, y1), (x2, y2) in zip(corners, corners[1:] + corners[:1]):
        line = pcbnew.PCB_SHAPE(board)
        line.SetShape(pcbnew.SHAPE_T_SEGMENT)
        line.SetStart(point_mm(x1, y1))
        line.SetEnd(point_mm(x2, y2))
        line.SetWidth(pcbnew.FromMM(0.1))
        line.SetLayer(pcbnew.Edge_Cuts)
        board.Add(line)


def make_own_board(path):
    """A two-layer board of one's own: a 50 x 40 mm outline and a track."""
    board = pcbnew.BOARD()
    board.SetCopperLayerCount(2)
    track = pcbnew.PCB_TRACK(board)
    track.SetStart(point_mm(50, 50))
    track.SetEnd(point_mm(60, 50))
    track.SetWidth(pcbnew.FromMM(0.25))
    track.SetLayer(pcbnew.F_Cu)
    board.Add(track)
    add_outline(board, 40, 40, 90, 80)
    pcbnew.SaveBoard(path, board)


def append_board(own_path, appended_path, result_path):
    """What File > Append Board does to the board: KiCad's own file plug-in
    loads the appended board into it (the editor then lets the new items be
    placed, and gives the board no fewer copper layers than it had)."""
    board = pcbnew.LoadBoard(own_path)
    copper = board.GetCopperLayerCount()
    io = board_io()
    io.Load(io.KICAD_SEXP, appended_path, board)
    if board.GetCopperLayerCount() < copper:
        board.SetCopperLayerCount(copper)
    pcbnew.SaveBoard(result_path, board)
