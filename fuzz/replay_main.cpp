// Replays a fuzz corpus without libFuzzer: each file (folders: every file in them, in name
// order) goes once through the target's LLVMFuzzerTestOneInput, so CI runs the same checks
// deterministically with the project's own compiler. A broken invariant aborts; an input
// that runs longer than TOLVAR_FUZZ_INPUT_SECONDS (default 60) is reported as a hang.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// A target that holds resources may end them in order here (optional).
extern "C" __attribute__((weak)) void tolvarFuzzTeardown();

namespace {
char g_current[4096] = "";

void onAlarm(int)
{
    const char msg[] = "\n*** fuzz invariant broken: the input hangs: ";
    [[maybe_unused]] ssize_t r = write(2, msg, sizeof msg - 1);
    r = write(2, g_current, std::strlen(g_current));
    r = write(2, "\n", 1);
    std::abort();
}
} // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto &e : fs::directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else if (fs::is_regular_file(p)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "No such corpus file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "No corpus input given\n");
        return 2;
    }

    const char *limit = std::getenv("TOLVAR_FUZZ_INPUT_SECONDS");
    const unsigned seconds = limit ? unsigned(std::strtoul(limit, nullptr, 10)) : 60u;
    std::signal(SIGALRM, onAlarm);
    LLVMFuzzerInitialize(&argc, &argv);

    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        // An exact-size heap copy, so that a read past the end is seen by a sanitizer.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto *data = static_cast<uint8_t *>(std::malloc(std::max<size_t>(bytes.size(), 1)));
        std::copy(bytes.begin(), bytes.end(), data);
        std::snprintf(g_current, sizeof g_current, "%s", file.c_str());
        std::fprintf(stderr, "%s (%zu bytes)\n", file.c_str(), bytes.size());
        alarm(seconds);
        LLVMFuzzerTestOneInput(data, bytes.size());
        alarm(0);
        std::free(data);
    }
    if (tolvarFuzzTeardown)
        tolvarFuzzTeardown();
    std::printf("%zu inputs replayed, no invariant broken\n", files.size());
    return 0;
}
