#pragma once
// Everything of the interface layer in one include, and how its parts fit:
//
//   Window (window.hpp)        SDL2 window, GL context, safe area, events in canvas units
//   FrameLoop (frame_loop.hpp) events -> scheduler (timers, tweens) -> layout -> draw -> swap
//   UiRoot (ui_root.hpp)       the widget tree's top: canvas size, layout pass, input routing
//   Widget (widget.hpp)        geometry, anchors, pivot/scale/rotation, modulate, mouse filter
//   containers.hpp             VBox/HBox, GridContainer, FlowContainer, MarginContainer,
//                              CenterContainer, StackLayer, Panel, ScrollArea
//   label.hpp, button.hpp,     text widgets and controls
//   text_field.hpp, widgets.hpp
//   Tween (tween.hpp)          animations on the scheduler, owned by a widget
//   Renderer (renderer.hpp)    the drawing calls widgets make; BatchRenderer turns them into
//                              few draw calls for a DrawBackend (GL, or a recorder in tests)
//   Font, TextLayout           glyph metrics, wrapping, bracket markup
//   AudioDevice (audio.hpp)    OpenAL sources with gain in dB and pitch; silent without a device
//
// Sizes are canvas units: 1080 wide, at least 1920 high. Layout and input need no GL
// context, so screens are testable headless with a plain UiRoot and a manual clock.
#include "engine/gfx/audio.hpp"
#include "engine/gfx/batch_renderer.hpp"
#include "engine/gfx/button.hpp"
#include "engine/gfx/containers.hpp"
#include "engine/gfx/font.hpp"
#include "engine/gfx/frame_loop.hpp"
#include "engine/gfx/input_script.hpp"
#include "engine/gfx/label.hpp"
#include "engine/gfx/platform.hpp"
#include "engine/gfx/text_field.hpp"
#include "engine/gfx/tween.hpp"
#include "engine/gfx/ui_root.hpp"
#include "engine/gfx/widgets.hpp"
#include "engine/gfx/window.hpp"
