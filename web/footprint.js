'use strict';
// The drawing as a KiCad footprint: quillet-footprint, run by the same
// engine as quillet, for window.quillet.footprint and for the page's
// "KiCad footprint" download, whose command line the page shows.

// quillet-footprint's arguments. The bitmap and the footprint's file come
// first, as a run of the engine finds them by their place (worker.js), the
// options after the values, where the program takes them as well.
function footprintArgs(bitmapName, outName, { xDpi, yDpi, attribute = 0, layer = 1, mask = false, name = null }) {
  const args = [bitmapName, outName, String(xDpi), String(yDpi), String(attribute), String(layer)];
  if (mask) args.push('--mask');
  if (name !== null && name !== undefined) args.push('--name=' + name);
  return args;
}

// One run: the exit status, standard error, and the footprint's bytes
// (null unless it was written).
function runFootprint(args, bitmap) {
  return runDetailed(args, bitmap, '', { program: 'quillet-footprint' }).then(({ result }) => {
    if (result.status === null) throw new Error(result.crash || 'the program did not end');
    return { status: result.status, stderr: result.stderr, footprint: result.status === 0 ? result.pcb : null };
  });
}

// The footprint of `bmpBytes` with quillet-footprint's options: the bytes
// of `quillet-footprint in.bmp footprint.kicad_mod xDpi yDpi attribute
// layer [--mask] [--name=NAME]` (named "footprint" without a name).
window.quillet.footprint = (bmpBytes, options = {}) =>
  runFootprint(footprintArgs('in.bmp', 'footprint.kicad_mod', options), bmpBytes);

// The page's footprint of the conversion just shown: its arguments are the
// conversion's, less the skew, which a footprint has not.
function pageFootprintArgs(conversionArgs, outName, mask) {
  const [bitmapName, , xDpi, yDpi, attribute, layer] = conversionArgs;
  return footprintArgs(bitmapName, outName, { xDpi, yDpi, attribute, layer, mask });
}

// The mask can be opened over the outer copper layers only.
function footprintMaskAllowed(layer) {
  return layer === '1' || layer === '6';
}
