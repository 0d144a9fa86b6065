#include "ui/background_layer.hpp"

#include "data/skins.hpp"
#include "engine/storage.hpp"
#include "ui/ui_theme.hpp"

#include <algorithm>
#include <cmath>

namespace zatra {

using namespace gfx;

BackgroundLayer::BackgroundLayer(UITheme& theme) : theme_(theme) {
    name = "background_layer";
    set_mouse_filter(MouseFilter::IGNORE);
    fill_parent();
    back_ = add<TextureRect>(nullptr, Stretch::KEEP_ASPECT_COVERED);
    back_->name = "back";
    back_->fill_parent();
    front_ = add<TextureRect>(nullptr, Stretch::KEEP_ASPECT_COVERED);
    front_->name = "front";
    front_->fill_parent();
    // Pictures larger than the widget are cropped to it.
    set_clip_children(true);
}

TextureRef BackgroundLayer::window_sized(const std::string& relative) const {
    // A full-screen picture larger than the window it covers is read at the size it is shown
    // (a 1080x1920 one in a 540x960 window: 11 MB on the GPU with its mipmaps, 3 MB so).
    const DisplayMetrics m = theme_.display();
    if (m.window_w_px <= 0 || m.window_h_px <= 0) return nullptr;
    const std::filesystem::path path = resource_path(relative);
    const TextureRef probe = load_texture_packed(path);  // measured, not decoded
    if (!probe || probe->width() <= 0 || probe->height() <= 0) return nullptr;
    const float cover = std::max(static_cast<float>(m.window_w_px) / probe->width(),
                                 static_cast<float>(m.window_h_px) / probe->height());
    if (cover >= 1.f) return nullptr;
    return load_texture(path, static_cast<int>(std::ceil(probe->width() * cover)),
                        static_cast<int>(std::ceil(probe->height() * cover)));
}

void BackgroundLayer::show_background(const std::string& id, bool instant) {
    if (id == current_id_) return;
    current_id_ = id;
    // Skin ids are plain words; anything with a path in it is no picture of ours.
    TextureRef pic;
    const bool plain = id.find_first_of("/\\") == std::string::npos && id.find("..") == std::string::npos;
    if (plain) pic = window_sized(Skins::background_path(id));
    if (!pic && plain)
        pic = loader_ ? loader_(Skins::background_path(id)) : load_texture(resource_path(Skins::background_path(id)));
    front_->kill_tweens();
    if (instant || !front_->texture()) {
        front_->set_texture(std::move(pic));
        front_->set_modulate(Color(1, 1, 1, 1));
        return;
    }
    // The picture in front at this moment (even halfway through a fade) becomes the back.
    back_->set_texture(front_->texture());
    front_->set_texture(std::move(pic));
    front_->set_modulate(Color(1, 1, 1, 0));
    Tween& t = front_->create_tween(theme_.scheduler());
    front_->tween_alpha(t, 1.f, FADE_TIME).trans(Trans::SINE);
}

}  // namespace zatra
