#pragma once
// Typed signals (libsigc++) with a connection that disconnects when it goes away, so a
// subscriber that is destroyed is never called again.
#include <sigc++/sigc++.h>

#include <utility>
#include <vector>

namespace zatra {

template <class... Args>
using Signal = sigc::signal<void(Args...)>;

class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(sigc::connection c) : c_(std::move(c)) {}  // NOLINT: implicit on purpose
    ~ScopedConnection() { c_.disconnect(); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& o) noexcept : c_(std::exchange(o.c_, sigc::connection())) {}
    ScopedConnection& operator=(ScopedConnection&& o) noexcept {
        if (this != &o) { c_.disconnect(); c_ = std::exchange(o.c_, sigc::connection()); }
        return *this;
    }
    void disconnect() { c_.disconnect(); }
    bool connected() const { return c_.connected(); }

private:
    sigc::connection c_;
};

// A bag of connections owned by one subscriber.
class Connections {
public:
    Connections() = default;
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    ~Connections() { clear(); }
    Connections& operator+=(sigc::connection c) {
        list_.push_back(std::move(c));
        return *this;
    }
    void clear() {
        for (auto& c : list_) c.disconnect();
        list_.clear();
    }
    std::size_t size() const { return list_.size(); }

private:
    std::vector<sigc::connection> list_;
};

}  // namespace zatra
