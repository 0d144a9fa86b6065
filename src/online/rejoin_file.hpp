#pragma once
// What a device needs to take its seat in a running online match again after the program
// itself was closed or died: kept in a small file of the data folder for as long as the seat
// can be kept, and only then. The seat's secret goes to the platform's credential storage
// where it answers (the file then names none), else into the file, readable by its owner only,
// as the account token does.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zatra {

struct RejoinRecord {
    std::string mode;  // "relay" or "room"
    std::string address;
    int port = 0;
    std::int64_t match = 0;    // the relay's match id (0 in a local room)
    int seat = 0;              // the player this device plays
    std::string secret;        // the seat's proof
    std::int64_t started = 0;  // wall-clock milliseconds the match started here
    std::int64_t seen = 0;     // wall-clock milliseconds this device was last connected to it
    int protocol = 0;
};

class RejoinFile {
public:
    static constexpr const char* FILE_NAME = "rejoin.json";
    static constexpr std::size_t MAX_BYTES = 4096;

    explicit RejoinFile(std::filesystem::path path = {}) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }
    bool enabled() const { return !path_.empty(); }
    // Wall-clock milliseconds; replaceable for tests.
    void set_clock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
    std::int64_t now() const;

    // Atomic, readable by this user alone. False (with the reason) when it cannot be written.
    bool write(const RejoinRecord& record, std::string* error = nullptr) const;
    void remove() const;
    // The record when the file is whole and was seen less than `window` seconds ago; a stale
    // or damaged file is removed and gives nothing.
    std::optional<RejoinRecord> read_fresh(double window) const;
    // Whole seconds of the window left for a record (0 once it is over).
    int seconds_left(const RejoinRecord& record, double window) const;

private:
    std::string store_key() const;

    std::filesystem::path path_;
    std::function<std::int64_t()> clock_;
    // The secret last handed to the credential storage (the file is rewritten every few
    // seconds; the storage is asked once per secret).
    mutable std::string stored_secret_;
};

}  // namespace zatra
