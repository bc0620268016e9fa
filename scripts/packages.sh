# The Debian packages each set-up command needs; sourced by the scripts.
BUILD_PACKAGES=(g++ cmake make pkg-config qt6-base-dev libgl-dev fonts-liberation
                libcli11-dev libcsv-dev nlohmann-json3-dev libfast-float-dev)
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" libgtest-dev libbenchmark-dev locales)
