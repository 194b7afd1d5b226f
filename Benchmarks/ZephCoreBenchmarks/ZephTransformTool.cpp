// zeph-transform: applies one built-in transform, by identifier and with the default options,
// to standard input and writes the result to standard output. The benchmark script times it.
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// Standard input whole: mapped when it is a file, so a large input is not copied first.
class StandardInput {
public:
    StandardInput()
    {
        struct stat status { };
        if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            const auto size = static_cast<std::size_t>(status.st_size);
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, STDIN_FILENO, 0);
            if (mapped != MAP_FAILED) {
                mapped_ = mapped;
                text_ = std::string_view(static_cast<const char*>(mapped), size);
                return;
            }
        }
        char buffer[1 << 16];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            copy_.append(buffer, read);
        text_ = copy_;
    }
    ~StandardInput()
    {
        if (mapped_)
            munmap(mapped_, text_.size());
    }
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    std::string_view text() const { return text_; }

private:
    void* mapped_ = nullptr;
    std::string copy_;
    std::string_view text_;
};

// Writes straight to the descriptor: stdio would allocate its buffer now, and after a transform
// that freed millions of small blocks that one allocation makes the allocator merge them all.
bool writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: zeph-transform <transform id> < input > output\n", stderr);
        return 2;
    }
    const ZephCore::TransformPointer transform = ZephCore::TransformRegistry::shared().byId(argv[1]);
    if (!transform) {
        std::fprintf(stderr, "Error: no transform \"%s\"\n", argv[1]);
        return 2;
    }
    try {
        const StandardInput input;
        const std::string output = transform->transform(input.text());
        return writeAll(output) ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Error: %s\n", failure.what());
        return 1;
    }
}
