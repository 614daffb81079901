// The UI renderer against a real GL context (a hidden GLFW window; Mesa under Xvfb in CI):
// widgets are drawn into an off-screen framebuffer and read back.

#include "app/render/ui_renderer.hpp"

// libepoxy before GLFW: it must come before any other GL header.
#include <epoxy/gl.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/ui.hpp"

namespace ht {
namespace {

constexpr int kW = 1280, kH = 720;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Pixel {
  int r, g, b;
};

class UiRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    if (!glfwInit()) GTEST_SKIP() << "GLFW could not open the display";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(64, 64, "ui test", nullptr, nullptr);
    if (!window_) {
      glfwTerminate();
      GTEST_SKIP() << "no OpenGL 3.3 core context";
    }
    glfwMakeContextCurrent(window_);
    // An off-screen target: hidden windows own no pixels to read back.
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &rbo_);
    glBindRenderbuffer(GL_RENDERBUFFER, rbo_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo_);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    Screen::SetSize(kW, kH);
    canvas_ = GameObject::Create("Canvas");
    canvas_->AddComponent<Canvas>();
  }

  void TearDown() override {
    if (!window_) return;
    renderer_.Shutdown();
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &rbo_);
    glfwDestroyWindow(window_);
    glfwTerminate();
    Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight);
  }

  // A widget centred at `centre` (reference pixels from the lower-left corner; at 1280×720 these
  // are window pixels with y up).
  GameObject* Widget(const char* name, Transform* parent, Vector2 centre, Vector2 size) {
    GameObject* o = GameObject::Create(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchor({0, 0});
    rt->anchoredPosition = centre;
    rt->sizeDelta = size;
    return o;
  }

  void Render(Color background = {0, 0, 1, 1}) {
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer_.Draw(kW, kH);
    Read();
  }

  void Read() {
    pixels_.assign(static_cast<size_t>(kW) * kH * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }

  // Window pixel, y from the top.
  Pixel At(int x, int y) const {
    const size_t i = (static_cast<size_t>(kH - 1 - y) * kW + static_cast<size_t>(x)) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
  }
  static bool Bright(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }
  int BrightIn(const Rect& r) const {
    int n = 0;
    for (int y = static_cast<int>(r.yMin()); y < static_cast<int>(r.yMax()); ++y)
      for (int x = static_cast<int>(r.xMin()); x < static_cast<int>(r.xMax()); ++x)
        n += Bright(At(x, y));
    return n;
  }
  static void ExpectNear(Pixel p, int r, int g, int b, const char* what) {
    EXPECT_NEAR(p.r, r, 3) << what;
    EXPECT_NEAR(p.g, g, 3) << what;
    EXPECT_NEAR(p.b, b, 3) << what;
  }

  Engine engine_;
  GLFWwindow* window_ = nullptr;
  GLuint fbo_ = 0, rbo_ = 0;
  GameObject* canvas_ = nullptr;
  UiRenderer renderer_;
  std::vector<uint8_t> pixels_;
};

// A dark panel with a white timer, a button and a half-filled bar, as the round HUD has them.
TEST_F(UiRendererTest, DrawsPanelTextButtonAndFill) {
  ASSERT_TRUE(renderer_.Init(kFont));
  Transform* root = &canvas_->transform();
  // Panel 400×120 centred at (640, 520) y up: window rect x 440..840, y 140..260.
  GameObject* panel = Widget("Panel", root, {640, 520}, {400, 120});
  panel->AddComponent<Image>()->color = Color::FromBytes(30, 30, 40);
  // Timer text 200×64 in the panel's middle: window rect x 540..740, y 168..232.
  GameObject* timer = Widget("Timer", &panel->transform(), {200, 60}, {200, 64});
  timer->GetComponent<RectTransform>()->SetAnchor({0, 0});
  auto* text = timer->AddComponent<Text>();
  text->text = "00:42";
  text->fontSize = 44;
  text->color = Color::white();
  text->alignment = TextAnchor::MiddleCenter;
  // Enabled and disabled buttons side by side; window rects x 100..300 / 400..600, y 380..460.
  GameObject* on = Widget("On", root, {200, 300}, {200, 80});
  on->AddComponent<Image>()->color = Color::FromBytes(200, 100, 0);
  on->AddComponent<Button>();
  GameObject* off = Widget("Off", root, {500, 300}, {200, 80});
  off->AddComponent<Image>()->color = Color::FromBytes(200, 100, 0);
  off->AddComponent<Button>()->interactable = false;
  // A red bar 400×40 filled half from the left: window rect x 440..840, y 580..620.
  GameObject* bar = Widget("Bar", root, {640, 120}, {400, 40});
  auto* img = bar->AddComponent<Image>();
  img->color = Color::red();
  img->set_fillAmount(0.5f);
  engine_.Frame(0.02);

  Render();
  ExpectNear(At(460, 150), 30, 30, 40, "panel corner");
  const Rect textRect{540, 168, 200, 64};
  EXPECT_GT(BrightIn(textRect), 150) << "timer glyphs";
  EXPECT_EQ(BrightIn({440, 140, 400, 120}), BrightIn(textRect)) << "no text outside its rect";
  ExpectNear(At(200, 420), 200, 100, 0, "button at rest");
  // Disabled: 0.78 of the colour at half alpha over the blue background.
  ExpectNear(At(500, 420), 78, 39, 128, "disabled button");
  ExpectNear(At(500, 600), 255, 0, 0, "filled half");
  ExpectNear(At(780, 600), 0, 0, 255, "empty half");
}

// Where each fill leaves colour: a 200×200 white image at window x 540..740, y 260..460.
TEST_F(UiRendererTest, FillMethodsCutTheImage) {
  ASSERT_TRUE(renderer_.Init(kFont));
  auto* img = Widget("Fill", &canvas_->transform(), {640, 360}, {200, 200})->AddComponent<Image>();
  struct Case {
    Image::FillMethod method;
    Image::FillOrigin origin;
    bool clockwise;
    float amount;
    Vector2 filled, empty;
  };
  const Case cases[] = {
      {Image::FillMethod::Horizontal, Image::FillOrigin::Right, true, 0.3f, {720, 360}, {660, 360}},
      {Image::FillMethod::Vertical, Image::FillOrigin::Bottom, true, 0.5f, {640, 440}, {640, 280}},
      {Image::FillMethod::Vertical, Image::FillOrigin::Top, true, 0.25f, {640, 280}, {640, 360}},
      // From the bottom clockwise on the screen: bottom-left quarter first.
      {Image::FillMethod::Radial360,
       Image::FillOrigin::Bottom,
       true,
       0.25f,
       {580, 420},
       {700, 420}},
      {Image::FillMethod::Radial360,
       Image::FillOrigin::Bottom,
       false,
       0.25f,
       {700, 420},
       {580, 420}},
      {Image::FillMethod::Radial360, Image::FillOrigin::Top, true, 0.6f, {700, 420}, {580, 300}},
  };
  for (const Case& c : cases) {
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillClockwise = c.clockwise;
    img->set_fillAmount(c.amount);
    Render({0, 0, 0, 1});
    const Pixel f = At(static_cast<int>(c.filled.x), static_cast<int>(c.filled.y));
    const Pixel e = At(static_cast<int>(c.empty.x), static_cast<int>(c.empty.y));
    EXPECT_TRUE(Bright(f)) << static_cast<int>(c.method) << "/" << static_cast<int>(c.origin) << " "
                           << c.amount;
    EXPECT_EQ(e.r + e.g + e.b, 0) << static_cast<int>(c.method) << "/" << static_cast<int>(c.origin)
                                  << " " << c.amount;
  }
}

// An image takes its shape from its SpriteShape look, not from its sprite's name: 100×100 white
// images on black at window y 310..410 and x 100..200 (plain), 300..400 (badge, gold tone),
// 500..600 (face).
TEST_F(UiRendererTest, ImagesTakeTheShapeTheirLookSays) {
  ASSERT_TRUE(renderer_.Init(kFont));
  auto image = [&](const char* name, float x, const char* sprite) {
    auto* img = Widget(name, &canvas_->transform(), {x, 360}, {100, 100})->AddComponent<Image>();
    img->sprite = sprite;
    return img;
  };
  image("Plain", 150, "");
  Image* badge = image("Badge", 350, "rank_3");
  auto* star = badge->gameObject().AddComponent<SpriteShape>();
  star->shape = SpriteShape::Shape::Badge;
  star->tone = {1, 0.8f, 0.2f, 1};
  Image* face = image("Face", 550, "anything");
  auto* head = face->gameObject().AddComponent<SpriteShape>();
  head->shape = SpriteShape::Shape::Face;
  head->tone = {0, 1, 0, 1};
  engine_.Frame(0.02);

  Render({0, 0, 0, 1});
  EXPECT_TRUE(Bright(At(102, 312))) << "a plain image fills its corner";
  ExpectNear(At(350, 360), 255, 204, 51, "the badge's star in its tone");
  EXPECT_LT(At(302, 312).r + At(302, 312).g, 10) << "the badge is round: its corner stays clear";
  ExpectNear(At(550, 365), 0, 255, 0, "the face in its tone");
  ExpectNear(At(532, 352), 20, 26, 15, "an eye");

  face->gameObject().GetComponent<SpriteShape>()->set_enabled(false);  // back to a rounded plate
  Render({0, 0, 0, 1});
  EXPECT_TRUE(Bright(At(532, 352)));
}

// Layout follows the window: at twice the reference size the canvas doubles everything.
TEST_F(UiRendererTest, ScalesFromTheReferenceResolution) {
  ASSERT_TRUE(renderer_.Init(kFont));
  Screen::SetSize(640, 360);  // half size: scale 0.5, drawn into the 1280×720 target stretched ×2
  auto* img = Widget("Box", &canvas_->transform(), {100, 100}, {100, 100})->AddComponent<Image>();
  img->color = Color::white();
  Render({0, 0, 0, 1});
  // Reference box 50..150 → window 25..75 at half size → framebuffer 50..150 again (y up).
  EXPECT_TRUE(Bright(At(60, kH - 60)));
  EXPECT_TRUE(Bright(At(140, kH - 140)));
  EXPECT_FALSE(Bright(At(160, kH - 100)));
}

TEST_F(UiRendererTest, MissingFontDrawsShapesWithoutText) {
  LogCapture log;
  ASSERT_TRUE(renderer_.Init("/nonexistent/NoSuchFont.ttf"));
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  GameObject* panel = Widget("Panel", &canvas_->transform(), {640, 360}, {400, 120});
  panel->AddComponent<Image>()->color = Color::FromBytes(30, 30, 40);
  auto* text = Widget("Label", &panel->transform(), {200, 60}, {300, 80})->AddComponent<Text>();
  text->text = "HELLO";
  text->fontSize = 40;
  text->color = Color::white();
  Render();
  ExpectNear(At(640, 360), 30, 30, 40, "panel without its text");
  EXPECT_EQ(BrightIn({440, 300, 400, 120}), 0);
}

// World-space texts follow the scene from one frame to the next, also when one object goes and
// another comes in the same frame (the scene's object count stays the same).
TEST_F(UiRendererTest, WorldTextsComeAndGoWithTheirObjects) {
  ASSERT_TRUE(renderer_.Init(kFont));
  GameObject* cam = GameObject::Create("MainCamera");
  cam->set_tag("MainCamera");
  cam->AddComponent<Camera>();
  cam->transform().SetPosition({0, 0, -10});  // looking along +z, world +x to the right
  auto label = [](float x) {
    GameObject* o = GameObject::Create("Label");
    o->transform().SetPosition({x, 0, 0});
    auto* t = o->AddComponent<TextMesh>();
    t->text = "88";
    t->fontSize = 40;
    t->characterSize = 0.1f;  // a line 0.4 world units tall
    return t;
  };
  const Rect left{0, 0, kW / 2.0f, kH}, right{kW / 2.0f, 0, kW / 2.0f, kH};
  TextMesh* first = label(-3);
  TextMesh* hidden = label(3);
  hidden->gameObject().SetActive(false);
  Render({0, 0, 0, 1});
  EXPECT_GT(BrightIn(left), 20) << "the text on the left";
  EXPECT_EQ(BrightIn(right), 0) << "a switched-off text";

  Destroy(&first->gameObject());
  Destroy(&hidden->gameObject());
  label(2);
  label(4);
  engine_.Frame(0.01);
  Render({0, 0, 0, 1});
  EXPECT_EQ(BrightIn(left), 0) << "a removed text is gone";
  EXPECT_GT(BrightIn(right), 20) << "texts made in the same frame show at once";
}

}  // namespace
}  // namespace ht
