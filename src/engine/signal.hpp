#pragma once
// Typed signals (libsigc++) with a connection that disconnects when it goes away, so a
// subscriber that is destroyed is never called again.
#include <sigc++/sigc++.h>

#include <iterator>
#include <utility>
#include <vector>

namespace zatra {

// A sigc::signal whose emit calls the same slots without the library's per-emission heap
// node: the library marks where the emission ends with a placeholder slot pushed onto the
// list; this one remembers the slot that is last when it starts instead. That node stays in
// the list until the emission is over, because the library only sweeps disconnected slots
// out once no emission runs, so slots connected meanwhile wait for the next emission here
// too. The rules emit many thousands of times in a simulated match.
template <class... Args>
class Signal : public sigc::signal<void(Args...)> {
    using Base = sigc::signal<void(Args...)>;

public:
    using Base::Base;

    void emit(sigc::type_trait_take_t<Args>... a) const {
        if (!this->impl_ || this->impl_->slots_.empty()) return;
        // Holds the slot list (and stops sweeps) even if this signal goes during a slot.
        const sigc::internal::signal_impl_holder exec(this->impl_);
        auto& slots = this->impl_->slots_;
        using call_type = typename sigc::slot<void(Args...)>::call_type;
        const auto last = std::prev(slots.end());
        for (auto it = slots.begin();; ++it) {
            const sigc::slot_base& slot = *it;
            if (!slot.empty() && !slot.blocked())
                (sigc::internal::function_pointer_cast<call_type>(slot.rep_->call_))(
                    slot.rep_, std::forward<sigc::type_trait_take_t<Args>>(a)...);
            if (it == last) break;
        }
    }
    void operator()(sigc::type_trait_take_t<Args>... a) const {
        emit(std::forward<sigc::type_trait_take_t<Args>>(a)...);
    }
};

class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(sigc::connection c) : c_(std::move(c)) {}  // NOLINT: implicit on purpose
    ~ScopedConnection() { c_.disconnect(); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& o) noexcept : c_(std::exchange(o.c_, sigc::connection())) {}
    ScopedConnection& operator=(ScopedConnection&& o) noexcept {
        if (this != &o) {
            c_.disconnect();
            c_ = std::exchange(o.c_, sigc::connection());
        }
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
