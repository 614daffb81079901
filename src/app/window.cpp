/*
 * Runs a GLFW window with a current OpenGL context and turns its events into reports on the
 * InputState handed to Open. Open stores that input, creates the window and then installs
 * callbacks, which find their Window through GLFW's user pointer. PollEvents drives the flow: GLFW
 * runs the callbacks inside it, they land in the On... handlers, and the gamepad is sampled
 * afterwards and compared with the previous sample. The framebuffer size kept by OnFramebufferSize
 * goes to Screen and also scales the cursor. After Close the input pointer is null and the
 * handlers report nothing.
 */
#include "app/window.hpp"

#include "app/gl_api.hpp"
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/input.hpp"
#include "platform/render/screen.hpp"

namespace ht {

namespace {

constexpr int kMinSide = 320;
constexpr int kMaxSide = 16384;

// GLFW reports errors through a callback; the last one explains a failed call in one line.
std::string g_last_glfw_error;

// The text is copied because GLFW's string need not outlive the callback.
void OnGlfwError(int, const char* description) {
  g_last_glfw_error = description ? description : "";
}

// Valid only once Open has set the user pointer, which is why it does so before installing the
// callbacks.
Window* Of(GLFWwindow* w) { return static_cast<Window*>(glfwGetWindowUserPointer(w)); }

// A variable that is set but empty counts as no display.
bool HasDisplayVariable() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// Appends one code point as one to four bytes, six bits per continuation byte: 0xE9 becomes 0xC3
// 0xA9. Values from 0x110000 up append nothing.
void AppendUtf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Splits at the first x, so "1600x900x2" fails on the second x, which is no digit. The outputs are
// written only when both sides are valid; on failure the caller's values stand.
bool ParseWindowSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  auto number = [](std::string_view s, int& out) {
    // Five digits are enough for kMaxSide and keep v at 99999 or less, so the sum cannot overflow.
    if (s.empty() || s.size() > 5) return false;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v < kMinSide || v > kMaxSide) return false;
    out = v;
    return true;
  };
  int w = 0, h = 0;
  if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

// The three range mappings need Key's letters, digits and F1 to F12 to be consecutive and in
// GLFW's order; a value inserted between them would shift the rest.
Key KeyFromGlfw(int k) {
  if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (k - GLFW_KEY_A));
  if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9)
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (k - GLFW_KEY_0));
  if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (k - GLFW_KEY_F1));
  switch (k) {
    case GLFW_KEY_UP:
      return Key::UpArrow;
    case GLFW_KEY_DOWN:
      return Key::DownArrow;
    case GLFW_KEY_LEFT:
      return Key::LeftArrow;
    case GLFW_KEY_RIGHT:
      return Key::RightArrow;
    case GLFW_KEY_SPACE:
      return Key::Space;
    case GLFW_KEY_ENTER:
      return Key::Return;
    case GLFW_KEY_KP_ENTER:
      return Key::Return;
    case GLFW_KEY_ESCAPE:
      return Key::Escape;
    case GLFW_KEY_TAB:
      return Key::Tab;
    case GLFW_KEY_BACKSPACE:
      return Key::Backspace;
    case GLFW_KEY_DELETE:
      return Key::Delete;
    case GLFW_KEY_INSERT:
      return Key::Insert;
    case GLFW_KEY_HOME:
      return Key::Home;
    case GLFW_KEY_END:
      return Key::End;
    case GLFW_KEY_LEFT_SHIFT:
      return Key::LeftShift;
    case GLFW_KEY_RIGHT_SHIFT:
      return Key::RightShift;
    case GLFW_KEY_LEFT_CONTROL:
      return Key::LeftControl;
    case GLFW_KEY_RIGHT_CONTROL:
      return Key::RightControl;
    default:
      return Key::None;
  }
}

Vector2 ApplyDeadZone(Vector2 stick, float deadZone) {
  const float len = std::sqrt(stick.x * stick.x + stick.y * stick.y);
  // The negated test also rejects NaN, and with a dead zone of 0 it stops a centred stick from
  // dividing by zero below. A dead zone of 1 would make the next divisor zero.
  if (!(len > deadZone) || deadZone >= 1) return {0, 0};
  // With a dead zone of 0.2 a deflection of 0.6 gives 0.4 / 0.8 = 0.5. The cap matters for pads
  // whose corners exceed length 1: (1, 1) comes out near (0.71, 0.71).
  const float scaled = std::fmin(1.0f, (len - deadZone) / (1 - deadZone));
  return {stick.x / len * scaled, stick.y / len * scaled};
}

WindowError Window::Open(const WindowOptions& o, InputState& input) {
  Close();
  input_ = &input;
  dev_keys_ = o.devKeys;
  report_focus_loss_ = o.reportFocusLoss;
  // Set before glfwInit so that errors during initialisation are caught too.
  glfwSetErrorCallback(OnGlfwError);
  if (!HasDisplayVariable() || !glfwInit()) {
    error_text_ =
        "hordetown: no display to open a window on (set DISPLAY, or play headless with "
        "`hordetown simulate`)";
    return WindowError::NoDisplay;
  }
#ifdef __EMSCRIPTEN__
  // WebGL 2: OpenGL ES 3.0.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
#else
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
#endif
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  // Drops errors from earlier calls, so the message below quotes only what went wrong from here
  // on.
  g_last_glfw_error.clear();
  window_ = glfwCreateWindow(o.width, o.height, o.title.c_str(), nullptr, nullptr);
  // The version query and the swap interval below both act on the current context.
  if (window_) glfwMakeContextCurrent(window_);
#ifdef __EMSCRIPTEN__
  const bool contextOk = window_ != nullptr;
  const char* wanted = "hordetown: this browser gives no WebGL 2 context";
#else
  // epoxy gives the version as major * 10 + minor, so 33 is 3.3.
  const bool contextOk = window_ && epoxy_gl_version() >= 33;
  const char* wanted = "hordetown: could not create an OpenGL 3.3 core context";
#endif
  if (!contextOk) {
    error_text_ =
        wanted + (g_last_glfw_error.empty() ? std::string() : " (" + g_last_glfw_error + ")");
    // Also destroys a window whose context turned out too old; Close leaves error_text_ as just
    // set.
    Close();
    return WindowError::NoContext;
  }
  glfwSwapInterval(o.vsync ? 1 : 0);
  glfwSetWindowUserPointer(window_, this);
  glfwSetKeyCallback(
      window_, [](GLFWwindow* w, int key, int, int action, int) { Of(w)->OnKey(key, action); });
  glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned c) { Of(w)->OnChar(c); });
  glfwSetCursorPosCallback(window_,
                           [](GLFWwindow* w, double x, double y) { Of(w)->OnCursor(x, y); });
  glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int) {
    if (button == GLFW_MOUSE_BUTTON_LEFT) Of(w)->OnMouseButton(action == GLFW_PRESS);
  });
  glfwSetFramebufferSizeCallback(
      window_, [](GLFWwindow* w, int fw, int fh) { Of(w)->OnFramebufferSize(fw, fh); });
  glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int f) { Of(w)->OnFocus(f == GLFW_TRUE); });
  // The size callback fires only on later changes, so the first size is passed on by hand.
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window_, &fw, &fh);
  OnFramebufferSize(fw, fh);
  error_text_.clear();
  return WindowError::None;
}

// Safe to repeat: Open calls it first, which allows reopening, and so does the destructor.
void Window::Close() {
  if (window_) {
    glfwDestroyWindow(window_);
    window_ = nullptr;
  }
  // GLFW stays initialised (glfwInit again is a no-op) until the process ends: terminating
  // unloads the GL driver, and its few start-up allocations would then read as leaks.
  input_ = nullptr;
  fullscreen_ = false;
}

void Window::PollEvents() {
  glfwPollEvents();
  PollGamepad();
}

void Window::SwapBuffers() { glfwSwapBuffers(window_); }

int Window::RefreshRate() const {
  // A windowed window has no monitor of its own in GLFW, so the primary monitor's rate stands in.
  GLFWmonitor* monitor = window_ ? glfwGetWindowMonitor(window_) : nullptr;
  if (!monitor) monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  return mode && mode->refreshRate > 0 ? mode->refreshRate : 0;
}
// A window that is not open counts as closing, so a loop on this ends.
bool Window::ShouldClose() const { return !window_ || glfwWindowShouldClose(window_); }

void Window::SetSize(int width, int height) { glfwSetWindowSize(window_, width, height); }

void Window::ToggleFullscreen() {
  if (!fullscreen_) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    // Saved before the switch, since afterwards these calls would return the fullscreen geometry;
    // the other branch restores it.
    glfwGetWindowPos(window_, &windowed_x_, &windowed_y_);
    glfwGetWindowSize(window_, &windowed_w_, &windowed_h_);
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    fullscreen_ = true;
  } else {
    glfwSetWindowMonitor(window_, nullptr, windowed_x_, windowed_y_, windowed_w_, windowed_h_, 0);
    fullscreen_ = false;
  }
}

bool Window::focused() const {
  return window_ && glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE;
}

// Auto-repeat is dropped, so a held key gives one press and one release. F11 toggles fullscreen
// and is still reported as a key.
void Window::OnKey(int glfwKey, int action) {
  if (!input_ || action == GLFW_REPEAT) return;
  const bool down = action == GLFW_PRESS;
  if (glfwKey == GLFW_KEY_F11 && down) ToggleFullscreen();
  const Key k = KeyFromGlfw(glfwKey);
  if (!dev_keys_ && (k == Key::Delete || k == Key::Insert)) return;
  input_->ReportKey(k, down);
}

void Window::OnChar(unsigned codepoint) {
  if (!input_) return;
  std::string utf8;
  AppendUtf8(utf8, codepoint);
  input_->ReportText(utf8);
}

// On a display with 2560 framebuffer pixels across a 1280 wide window, x = 100 becomes 200. A zero
// window size falls back to a factor of 1 instead of dividing by zero.
Vector2 Window::ToPixels(double x, double y) const {
  int ww = 0, wh = 0;
  if (window_) glfwGetWindowSize(window_, &ww, &wh);
  const double sx = ww > 0 ? static_cast<double>(fb_width_) / ww : 1.0;
  const double sy = wh > 0 ? static_cast<double>(fb_height_) / wh : 1.0;
  return {static_cast<float>(x * sx), static_cast<float>(y * sy)};
}

void Window::OnCursor(double x, double y) {
  cursor_ = ToPixels(x, y);
  if (input_) input_->ReportPointer(cursor_, mouse_down_);
}

// GLFW's button event carries no position, so the last one from OnCursor is reported with it.
void Window::OnMouseButton(bool down) {
  mouse_down_ = down;
  if (input_) input_->ReportPointer(cursor_, mouse_down_);
}

void Window::OnFramebufferSize(int width, int height) {
  fb_width_ = width;
  fb_height_ = height;
  // A minimised window reports 0 x 0; Screen keeps at least one pixel.
  Screen::SetSize(width, height);
}

void Window::OnFocus(bool isFocused) {
  if (!isFocused && report_focus_loss_ && input_) input_->ReportFocusLost();
}

void Window::PollGamepad() {
#ifdef __EMSCRIPTEN__
  // The browser's GLFW predates gamepad mappings: touch and keys only there.
#else
  if (!input_) return;
  GLFWgamepadstate pad{};
  bool have = false;
  // Stops at the first joystick that has a gamepad mapping and whose state can be read.
  for (int j = GLFW_JOYSTICK_1; j <= GLFW_JOYSTICK_LAST && !have; ++j)
    have = glfwJoystickIsGamepad(j) && glfwGetGamepadState(j, &pad);
  // Without a pad the buttons read as released, so unplugging one with a button held still sends
  // the key up.
  const bool a = have && pad.buttons[GLFW_GAMEPAD_BUTTON_A] == GLFW_PRESS;
  // B and Start share Escape: pressing one while the other is held changes nothing and sends no
  // event.
  const bool back = have && (pad.buttons[GLFW_GAMEPAD_BUTTON_B] == GLFW_PRESS ||
                             pad.buttons[GLFW_GAMEPAD_BUTTON_START] == GLFW_PRESS);
  if (a != pad_a_) input_->ReportKey(Key::Return, a);
  if (back != pad_back_) input_->ReportKey(Key::Escape, back);
  pad_a_ = a;
  pad_back_ = back;
  // GLFW's stick y points down; the game's points up (forward).
  const Vector2 stick =
      have
          ? ApplyDeadZone({pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X], -pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y]},
                          kStickDeadZone)
          : Vector2{0, 0};
  // Exact comparison works because ApplyDeadZone returns true zeros inside the dead zone.
  const bool active = stick.x != 0 || stick.y != 0;
  // Reported while the stick moves and once more when it comes back to rest.
  if (active || pad_stick_was_active_) input_->ReportStick(stick);
  pad_stick_was_active_ = active;
#endif
}

}  // namespace ht
