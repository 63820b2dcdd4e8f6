# Sourced by the benchmark scripts: builds the program and the bitmap
# generator in Release into $BUILD_DIR and sets QUILLET, FOOTPRINT, TO_KICAD, PICTURE,
# GENERATE and GENERATE_PICTURE to their full paths, and makes $BENCH_DIR (the run's folder) a full path.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target quillet quillet-footprint quillet-to-kicad quillet-picture \
  quillet-bench-bitmap quillet-bench-picture -j"$(nproc)" >/dev/null
QUILLET=$(realpath "$BUILD_DIR/cli/quillet")
TO_KICAD=$(realpath "$BUILD_DIR/cli/quillet-to-kicad")
FOOTPRINT=$(realpath "$BUILD_DIR/cli/quillet-footprint")
PICTURE=$(realpath "$BUILD_DIR/cli/quillet-picture")
GENERATE=$(realpath "$BUILD_DIR/bench/quillet-bench-bitmap")
GENERATE_PICTURE=$(realpath "$BUILD_DIR/bench/quillet-bench-picture")
mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")
