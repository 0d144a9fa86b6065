#include "ui/background_layer.hpp"

#include "data/skins.hpp"
#include "engine/storage.hpp"
#include "ui/ui_theme.hpp"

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

void BackgroundLayer::show_background(const std::string& id, bool instant) {
    if (id == current_id_) return;
    current_id_ = id;
    // Skin ids are plain words; anything with a path in it is no picture of ours.
    TextureRef pic;
    if (id.find_first_of("/\\") == std::string::npos && id.find("..") == std::string::npos)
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
