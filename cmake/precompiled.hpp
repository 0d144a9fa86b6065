// The headers every target with enough files precompiles (cmake/build_speed.cmake). A
// library that is not on a target's include path is left out rather than failing.
#pragma once
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#endif
#if __has_include(<sigc++/sigc++.h>)
#include <sigc++/sigc++.h>
#endif
