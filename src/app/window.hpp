#pragma once
// The game's window: GLFW with an OpenGL 3.3 core context (functions through libepoxy), and the
// translation of its keyboard, text, mouse and gamepad events into the engine's InputState.
// Only src/app/ sees GLFW; game code reads input through the platform.

#include <string>
#include <string_view>

#include "platform/math.hpp"

struct GLFWwindow;

namespace ht {

class InputState;
enum class Key : int;

struct WindowOptions {
  int width = 1280;  ///< window size in screen coordinates
  int height = 720;
  std::string title = "Horde Town";
  bool vsync = true;  ///< off for fixed-step runs (screenshots), which need no pacing
  /// Delete and Insert reach the game only with --dev, so a stray press never erases progress.
  bool devKeys = false;
  /// A focus loss reaches the game (which pauses a round); off for attract mode.
  bool reportFocusLoss = true;
};

/// Why Open failed.
enum class WindowError { None, NoDisplay, NoContext };

/// Reads "WIDTHxHEIGHT" (e.g. 1600x900); each side 320..16384 pixels. False on anything else.
bool ParseWindowSize(std::string_view text, int& width, int& height);

/// The engine key for a GLFW key code; Key::None for keys the game does not know.
Key KeyFromGlfw(int glfwKey);

/// A stick value with the radial dead zone removed and the rest rescaled to 0..1, so a pad at
/// rest reads exactly zero and full deflection still reaches 1.
Vector2 ApplyDeadZone(Vector2 stick, float deadZone);

class Window {
 public:
  /// Left stick deflection (0..1) that counts as none: worn pads rest a little off centre.
  static constexpr float kStickDeadZone = 0.2f;

  Window() = default;
  ~Window() { Close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Opens the window and makes its context current. On failure `error_text()` is one line.
  WindowError Open(const WindowOptions& options, InputState& input);
  void Close();
  bool isOpen() const { return window_ != nullptr; }
  const std::string& error_text() const { return error_text_; }

  /// Handles pending window events (the input callbacks run here), then reads the gamepad.
  void PollEvents();
  void SwapBuffers();
  /// The display's refresh rate in frames per second; 0 when it is not known.
  int RefreshRate() const;
  bool ShouldClose() const;

  /// Size of the picture in pixels (what the renderers draw and Screen reports).
  int framebufferWidth() const { return fb_width_; }
  int framebufferHeight() const { return fb_height_; }
  /// Asks for a new window size in screen coordinates; it applies once events are polled.
  void SetSize(int width, int height);
  void ToggleFullscreen();
  bool fullscreen() const { return fullscreen_; }
  /// The window has the keyboard focus.
  bool focused() const;

  // The paths GLFW's callbacks take, open to tests that cannot make a real device act.
  /// A key event (GLFW key code, GLFW_PRESS / GLFW_RELEASE / GLFW_REPEAT).
  void OnKey(int glfwKey, int action);
  /// A typed character.
  void OnChar(unsigned codepoint);
  /// The cursor at (x, y) in screen coordinates from the window's top-left corner.
  void OnCursor(double x, double y);
  /// The left mouse button (or a touch, which the system presents as one) went down or up.
  void OnMouseButton(bool down);
  void OnFramebufferSize(int width, int height);
  void OnFocus(bool focused);

  GLFWwindow* handle() { return window_; }

 private:
  void PollGamepad();
  /// Screen coordinates to framebuffer pixels (they differ on high-density displays).
  Vector2 ToPixels(double x, double y) const;

  GLFWwindow* window_ = nullptr;
  InputState* input_ = nullptr;
  bool dev_keys_ = false;
  std::string error_text_;
  int fb_width_ = 0, fb_height_ = 0;
  bool fullscreen_ = false;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 0, windowed_h_ = 0;
  bool report_focus_loss_ = true;
  Vector2 cursor_;  // framebuffer pixels, y from the top
  bool mouse_down_ = false;
  // Gamepad buttons as last seen, so only changes become key events.
  [[maybe_unused]] bool pad_a_ = false, pad_back_ = false;  // not read in the browser
  [[maybe_unused]] bool pad_stick_was_active_ = false;
};

}  // namespace ht
