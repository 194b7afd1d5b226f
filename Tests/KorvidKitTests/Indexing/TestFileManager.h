/*
 * Test support for code that depends on folders and environment variables. TestFileManager passes
 * file operations on to a real LocalFileManager, so reads and writes reach the disk, and answers
 * only the home and current folder from the paths given at construction. ScopedEnvironment changes
 * the environment of the whole process, not of one thread, until it goes out of scope.
 */
#pragma once

#include "Platform/FileManager.h"

#include <cstdlib>
#include <optional>
#include <string>

// The local file system with a home and a current folder of the test's choosing.
class TestFileManager final : public Platform::FileManager {
public:
    TestFileManager(std::filesystem::path home, std::filesystem::path current)
        : home_(std::move(home))
        , current_(std::move(current))
    {
    }

    bool fileExists(const std::filesystem::path& path) const override { return local_.fileExists(path); }
    bool isExecutableFile(const std::filesystem::path& path) const override
    {
        return local_.isExecutableFile(path);
    }
    std::vector<Entry> contentsOfDirectory(const std::filesystem::path& folder) const override
    {
        return local_.contentsOfDirectory(folder);
    }
    std::filesystem::path homeDirectory() const override { return home_; }
    std::filesystem::path currentDirectory() const override { return current_; }
    void createDirectory(const std::filesystem::path& folder) const override
    {
        local_.createDirectory(folder);
    }
    std::vector<std::uint8_t> contents(const std::filesystem::path& file) const override
    {
        return local_.contents(file);
    }
    void writeAtomically(
        const std::filesystem::path& file, std::span<const std::uint8_t> bytes) const override
    {
        local_.writeAtomically(file, bytes);
    }

private:
    Platform::LocalFileManager local_;
    std::filesystem::path home_;
    std::filesystem::path current_;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
public:
    // An empty value removes the variable for the scope. The name is kept as a pointer, so its
    // text must outlive this object.
    ScopedEnvironment(const char* name, std::optional<std::string> value)
        : name_(name)
    {
        // The old text is copied before set() runs, since a later setenv may invalidate the
        // pointer getenv returned. A variable that was unset leaves old_ empty, and the destructor
        // then unsets it again.
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ~ScopedEnvironment() { set(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }

    const char* name_;
    std::optional<std::string> old_;
};
