#pragma once
// The viewer benchmarks' slide: the sample slide CMU-1-Small-Region repeated
// 8 x 8 times as a pyramidal TIFF with 512 x 512 JPEG tiles, made once by
// vips (make_replicated_slide.sh) into the build folder and reused.
#include <string>

namespace qixvbench {

// The slide's path, made on first use; empty (with the reason in `why`) when
// the sample slide or vips is missing.
std::string ReplicatedSlide(std::string& why);

// The sample slide svs/CMU-1-Small-Region.svs of the test data (QIX_TESTDATA
// or ../shared/testdata); empty (with the reason in `why`) when absent.
std::string SampleSlide(std::string& why);

// The output of a shell command and its exit status.
int RunCommand(const std::string& command, std::string& output);

}  // namespace qixvbench
