# The slide-server region path against the loopback double of the server
# tests (run by /usr/bin/python3 with python3-pil), beside fetching the same
# URL with libcurl alone and decoding with TurboJPEG.
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QIX_BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
qix_add_benchmark(viewer_serve_region_bench SOURCES ServeRegionBench.cpp
  LIBS qixv_server CURL::libcurl PkgConfig::QIX_BENCH_TURBOJPEG)
target_compile_definitions(viewer_serve_region_bench PRIVATE
  QIX_SERVE_DOUBLE="${PROJECT_SOURCE_DIR}/tests/viewer/server/serve_double.py")
