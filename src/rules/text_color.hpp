#pragma once
// The palette entries that rule events name for floating texts. The rules know no colours;
// the screens map each entry to the theme's colour of the same name.
namespace zatra {

enum class TextColor { BUFF_TEXT, DAMAGE_TEXT, HEAL_TEXT, TEXT_MUTED };

}  // namespace zatra
