// Arbitrary bytes as a --batch input: the batch ends in output or a usage error, never a
// crash, and writes one header line plus one line per record it reports on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/batch.h"
#include "cli/usage_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    char* output = nullptr;
    std::size_t output_size = 0;
    std::FILE* out = open_memstream(&output, &output_size);
    if (!in || !out) std::abort();
    bool usage_error = false;
    try {
        cli::RunBatch(in, out);
    } catch (const cli::UsageError&) {
        usage_error = true;
    }
    std::fclose(in);
    std::fclose(out);
    const std::string text(output, output_size);
    std::free(output);
    if (!usage_error && text.find("Imax_mA,result,error\n") == std::string::npos) std::abort();
    if (usage_error && !text.empty()) std::abort();
    return 0;
}
