// A fuzz target without libFuzzer: each file of the folders (or the files) named goes to
// the target's LLVMFuzzerTestOneInput once, in the order of its name. The normal build's
// tests replay every seed and kept finding of fuzz/corpus/<target>/ so; a broken property
// aborts, naming the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputsOf(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        if (!std::filesystem::is_directory(named)) {
            inputs.push_back(named);
            continue;
        }
        std::vector<std::filesystem::path> folder;
        for (const auto& entry : std::filesystem::directory_iterator(named))
            if (entry.is_regular_file())
                folder.push_back(entry.path());
        std::sort(folder.begin(), folder.end());
        inputs.insert(inputs.end(), folder.begin(), folder.end());
    }
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::filesystem::path> inputs = inputsOf(argc, argv);
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FOLDER|FILE...: no input found\n", argv[0]);
        return 2;
    }
    for (const std::filesystem::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
            return 2;
        }
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::size_t size = bytes.size();
        bytes.push_back('\0'); // a valid pointer for an empty input too
        std::fprintf(stderr, "%s (%zu bytes)\n", input.string().c_str(), size);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), size);
    }
    std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
    return 0;
}
