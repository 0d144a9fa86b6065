/*
 * Picks the data folder, then creates it once the members are built, ignoring any failure.
 */
#include "rules/services.hpp"

namespace zatra {

Services::Services(ServicesOptions opts) : data_dir_(opts.data_dir.empty() ? default_data_dir() : opts.data_dir) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir_, ec);
}

Services::~Services() = default;

}  // namespace zatra
