#pragma once
// The services of the rules layer, owned together and reached by name. Created once in
// main() and once in every test fixture; members are built in dependency order and
// destroyed in reverse.
#include "engine/scheduler.hpp"
#include "engine/storage.hpp"
#include "services/loc.hpp"

#include <filesystem>

namespace zatra {

struct ServicesOptions {
    std::filesystem::path data_dir;  // empty: the platform's per-user folder
};

class Services {
public:
    explicit Services(ServicesOptions opts = {});
    virtual ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    const std::filesystem::path& data_dir() const { return data_dir_; }

    Scheduler scheduler;
    Loc loc;

private:
    std::filesystem::path data_dir_;
};

}  // namespace zatra
