#pragma once

namespace Platform {

// A POSIX file descriptor closed with its owner; a negative one owns nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept
        : fd_(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept
        : fd_(other.release())
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }

    int get() const noexcept { return fd_; }
    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes the descriptor now; a failure to close is ignored.
    void reset() noexcept;

private:
    int fd_;
};

} // namespace Platform
