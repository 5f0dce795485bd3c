#pragma once
// What a backend reports to the application: window, tray and menu events.
#include <cstdint>
#include <string>

namespace tamo::fw {

struct WindowEvent {
    enum class Kind : std::uint8_t {
        CloseRequested,  // close button, Alt+F4, the task bar's close
        Destroyed,
        Resized,
        Moved,
        Focused,
        Unfocused,
        ScaleFactorChanged,
        ThemeChanged,
        DragDrop,
    };
    Kind kind = Kind::CloseRequested;

    // CloseRequested only: a handler keeps the window by preventing the close.
    void prevent_close() { close_prevented = true; }
    bool close_prevented = false;
};

struct TrayEvent {
    enum class Kind : std::uint8_t { Click, DoubleClick, Enter, Move, Leave };
    enum class Button : std::uint8_t { Left, Right, Middle };
    enum class ButtonState : std::uint8_t { Up, Down };

    Kind kind = Kind::Click;
    Button button = Button::Left;
    ButtonState state = ButtonState::Up;  // clicks only
    double x = 0;
    double y = 0;
};

}  // namespace tamo::fw
