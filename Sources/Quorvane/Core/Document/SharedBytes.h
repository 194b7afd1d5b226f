#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace Quorvane {

// A tab's bytes: one immutable buffer that the shown bytes, the bytes as read and the opened
// original share, so a 200 MB file is held once. Copies share; edit() copies only while shared.
class SharedBytes {
public:
    SharedBytes() = default;
    // Takes the bytes over (implicit, so a byte vector stands where bytes are expected).
    SharedBytes(std::vector<std::uint8_t> bytes);
    SharedBytes(std::initializer_list<std::uint8_t> bytes)
        : SharedBytes(std::vector<std::uint8_t>(bytes))
    {
    }

    const std::uint8_t* data() const noexcept { return storage_ ? storage_->data() : nullptr; }
    std::size_t size() const noexcept { return storage_ ? storage_->size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size(); }
    std::uint8_t operator[](std::size_t index) const noexcept { return (*storage_)[index]; }
    std::span<const std::uint8_t> span() const noexcept { return { data(), size() }; }
    void clear() noexcept { storage_.reset(); }
    // A copy of the bytes, for code that keeps its own.
    std::vector<std::uint8_t> toVector() const { return { begin(), end() }; }
    // The owner of the storage, for libraries that share it (null while empty).
    std::shared_ptr<const std::vector<std::uint8_t>> storage() const noexcept { return storage_; }
    // Whether both refer to the same buffer (then they are equal without a comparison).
    bool sharesStorageWith(const SharedBytes& other) const noexcept { return storage_ == other.storage_; }

    // The bytes to change in place; copied first when another holder shares them.
    std::vector<std::uint8_t>& edit();

    friend bool operator==(const SharedBytes& lhs, const SharedBytes& rhs);
    friend bool operator==(const SharedBytes& lhs, const std::vector<std::uint8_t>& rhs);

private:
    std::shared_ptr<std::vector<std::uint8_t>> storage_;
};

} // namespace Quorvane
