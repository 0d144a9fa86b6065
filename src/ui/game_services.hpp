#pragma once
// The services of the whole game: those of the rules and of online play, then sound and the
// theme. The windowed game makes one at start; screen tests make one each (with a data
// folder of their own).
#include "online/online_services.hpp"
#include "ui/sfx.hpp"
#include "ui/ui_theme.hpp"

namespace zatra {

struct GameServicesOptions {
    std::filesystem::path data_dir;  // empty: the platform's per-user folder
    bool open_audio = true;          // false: no sound device is touched
    NetOptions net;
};

class GameServices : public OnlineServices {
public:
    explicit GameServices(GameServicesOptions opts = {})
        : OnlineServices(OnlineServicesOptions{ServicesOptions{opts.data_dir}, std::move(opts.net)}),
          sfx(*this, opts.open_audio), ui_theme(*this, sfx) {}

    Sfx sfx;
    UITheme ui_theme;
};

}  // namespace zatra
