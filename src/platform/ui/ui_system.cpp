#include "platform/ui/ui_system.hpp"

#include <algorithm>

#include "platform/game_object.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/screen_edge_indicator.hpp"
#include "platform/ui/selectable.hpp"

namespace ht {
namespace {

Vector2 Uniform(float f) { return {f, f}; }

// The rectangle `o` occupies inside `parent`. A root canvas is handed the window as `parent`.
LayoutRect LayoutNode(const GameObject& o, const LayoutRect& parent, Vector2& scale) {
  if (const Canvas* canvas = o.GetComponent<Canvas>(); canvas && canvas->isRootCanvas())
    return parent;
  const RectTransform* rt = o.GetComponent<RectTransform>();
  return rt ? rt->Layout(parent, scale) : parent;
}

// Calls visit(graphic, rect) for every enabled graphic under `o` in draw order.
template <class F>
void WalkDrawn(GameObject& o, const LayoutRect& parent, Vector2 scale, float screenH, F& visit) {
  if (!o.activeSelf()) return;
  const LayoutRect mine = LayoutNode(o, parent, scale);
  const Rect screen = mine.ToScreen(screenH);
  for (const auto& c : o.components())
    if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled()) visit(*g, screen);
  for (Transform* child : o.transform().children())
    WalkDrawn(child->gameObject(), mine, scale, screenH, visit);
}

// The top-most raycast target under p below `o`: later children first, then `o` itself.
Graphic* HitTest(GameObject& o, const LayoutRect& parent, Vector2 scale, float screenH, Vector2 p) {
  if (!o.activeSelf()) return nullptr;
  const LayoutRect mine = LayoutNode(o, parent, scale);
  const auto& children = o.transform().children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (Graphic* g = HitTest((*it)->gameObject(), mine, scale, screenH, p)) return g;
  if (!mine.ToScreen(screenH).Contains(p)) return nullptr;
  const auto& comps = o.components();
  for (auto it = comps.rbegin(); it != comps.rend(); ++it)
    if (auto* g = dynamic_cast<Graphic*>(it->get()); g && g->enabled() && g->raycastTarget)
      return g;
  return nullptr;
}

}  // namespace

UISystem::UISystem(Engine& engine) : engine_(engine) {
  engine.AddSystem(Phase::Animation, [this] { UpdatePointer(); });
  engine.AddSystem(Phase::Draw, [this] { UpdateIndicators(); });
}

Vector2 UISystem::screenSize() const {
  return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

float SmartBannerHeight(float screenHeight) {
  if (screenHeight <= 400) return 32;
  if (screenHeight <= 720) return 50;
  return 90;
}

float UISystem::bottomStripHeight() const {
  return bottom_strip_holders_ > 0 ? SmartBannerHeight(screenSize().y) : 0;
}

float UISystem::referenceScale() const {
  return CanvasScaleFactor(screenSize(), {1280, 720}, 0.5f);
}

void UISystem::RegisterCanvas(Canvas& canvas) {
  std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });
  canvases_.emplace_back(&canvas);
}

void UISystem::RegisterIndicator(ScreenEdgeIndicator& indicator) {
  std::erase_if(indicators_, [](const Ref<ScreenEdgeIndicator>& r) { return !r; });
  indicators_.emplace_back(&indicator);
}

void UISystem::RegisterKeepOut(ScreenEdgeKeepOut& keepOut) {
  std::erase_if(keep_outs_, [](const Ref<ScreenEdgeKeepOut>& r) { return !r; });
  keep_outs_.emplace_back(&keepOut);
}

void UISystem::RootCanvases(std::vector<Canvas*>& out) const {
  out.clear();
  for (const Ref<Canvas>& r : canvases_)
    if (Canvas* c = r.get(); c && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
}

void UISystem::BuildDrawList(std::vector<UIDrawItem>& out) const {
  out.clear();
  RootCanvases(scratch_canvases_);
  const Vector2 screen = screenSize();
  auto visit = [&out](Graphic& g, const Rect& r) { out.push_back({&g, r}); };
  for (Canvas* c : scratch_canvases_)
    WalkDrawn(c->gameObject(), c->areaRect(), Uniform(c->scaleFactor()), screen.y, visit);
}

Graphic* UISystem::Raycast(Vector2 p) const {
  RootCanvases(scratch_canvases_);
  const Vector2 screen = screenSize();
  for (auto it = scratch_canvases_.rbegin(); it != scratch_canvases_.rend(); ++it)
    if (Graphic* g = HitTest((*it)->gameObject(), (*it)->areaRect(), Uniform((*it)->scaleFactor()),
                             screen.y, p))
      return g;
  return nullptr;
}

Selectable* UISystem::SelectableAt(Vector2 p) const {
  const Graphic* hit = Raycast(p);
  if (!hit) return nullptr;
  for (const Transform* t = &hit->transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* s = dynamic_cast<Selectable*>(c.get()); s && s->enabled()) return s;
  return nullptr;
}

bool UISystem::IsPointerOverUI() const {
  return Raycast(engine_.input().pointerPosition()) != nullptr;
}

InputField* UISystem::focusedField() const { return focused_.get(); }

void UISystem::Focus(InputField* field) {
  InputField* old = focused_.get();
  if (old == field) return;
  focused_ = field;
  if (old) old->onEndEdit.Invoke(old->text());
}

void UISystem::PointerDown(Selectable* target) {
  // A press anywhere but on the focused field ends its edit.
  if (InputField* f = focused_.get(); f && f != target) Focus(nullptr);
}

bool UISystem::Activate(Selectable* target) {
  if (!target || !target->interactable || !target->isActiveAndEnabled()) return false;
  Ref<Selectable> keep = target;  // what it does may remove it
  target->OnPointerClick();
  if (Selectable* s = keep.get()) clicked.Invoke(*s);
  return true;
}

bool UISystem::Click(Vector2 p) {
  bool pressed = false;
  // A scene load the press asks for waits until the press is over: the load removes the button.
  engine_.WithLoadsDeferred([&] {
    Selectable* target = SelectableAt(p);
    Ref<Selectable> keep = target;  // ending an edit may remove it
    PointerDown(target);
    pressed = Activate(keep.get());
  });
  return pressed;
}

bool UISystem::Click(std::string_view name) {
  std::vector<Selectable*> named;
  engine_.world().ForEachWithName(name, [&named](GameObject* o) {
    if (Selectable* s = o->GetComponent<Selectable>()) named.push_back(s);
  });
  if (named.empty()) {
    Log::Warning("Click: no button named \"{}\"", name);
    return false;
  }
  for (Selectable* s : named) {
    if (!s->isActiveAndEnabled()) continue;
    Vector2 scale;
    const Rect r = LayoutRectOf(s->gameObject(), scale).ToScreen(screenSize().y);
    const Vector2 centre = r.center();
    if (SelectableAt(centre) == s) return Click(centre);
  }
  return false;
}

void UISystem::AddGuiDraw(const Rect& rect, std::string_view texture) {
  auto it = textures_.find(texture);
  if (it == textures_.end()) it = textures_.emplace(texture).first;
  gui_.push_back({rect, *it});
}

void UISystem::UpdatePointer() {
  gui_.clear();
  const InputState& in = engine_.input();

  // 1. Typing goes to the focused field before the pointer can move the focus, so the last
  //    characters of a name typed just before a click still count.
  if (InputField* f = focused_.get()) {
    if (!f->isActiveAndEnabled()) {
      Focus(nullptr);
    } else if (f->interactable) {
      f->ApplyTyping(in.inputString(), in.GetKeyDown(Key::Backspace), in.GetKeyDown(Key::Return));
    }
  }

  // 2. Hover, press, and a click when the pointer is released over what it went down on.
  const Vector2 p = in.pointerPosition();
  Selectable* over = SelectableAt(p);
  hovered_ = over;
  if (in.pointerWentDown()) {
    pressed_ = over;
    PointerDown(over);
  }
  if (in.pointerWentUp()) {
    Selectable* down = pressed_.get();
    pressed_.reset();
    if (down && SelectableAt(p) == down) Activate(down);
  }
  pointer_held_ = in.pointerHeld();
}

void UISystem::UpdateIndicators() {
  // 1. Where each marker points.
  for (const Ref<ScreenEdgeIndicator>& r : indicators_)
    if (ScreenEdgeIndicator* i = r.get()) i->Refresh();

  // 2. What they keep clear of: the marked widgets, and a drag's ring with its knob.
  const Vector2 screen = screenSize();
  const float scale = referenceScale();
  keep_out_.clear();
  for (const Ref<ScreenEdgeKeepOut>& r : keep_outs_) {
    const ScreenEdgeKeepOut* k = r.get();
    if (!k || !k->gameObject().activeInHierarchy()) continue;
    Vector2 s;
    keep_out_.push_back(LayoutRectOf(k->gameObject(), s).ToScreen(screen.y));
  }
  const ComponentSpan<Joystick> sticks = engine_.world().ComponentsOfType<Joystick>();
  for (size_t i = 0; i < sticks.size(); ++i) {
    const Joystick* j = sticks[i];
    if (!j || !j->isActiveAndEnabled() || !j->dragging()) continue;
    const float reach = j->dragRadius * scale * 1.42f;  // the knob sticks out of the ring
    const Vector2 o = j->dragOrigin();
    keep_out_.push_back({o.x - reach, o.y - reach, 2 * reach, 2 * reach});
  }

  // 3. Each marker in turn takes the nearest free place on its edge; earlier ones keep theirs.
  placed_.clear();
  for (const Ref<ScreenEdgeIndicator>& r : indicators_) {
    ScreenEdgeIndicator* i = r.get();
    if (!i || !i->visible()) continue;
    const float radius = i->footprintRadius * scale;
    const Vector2 at = ClearOnScreenEdge(i->placement().position, i->loop(screen), radius,
                                         keep_out_, placed_, edge_scratch_);
    i->MoveAlongEdge(at);
    placed_.push_back({at, radius});
  }
}

}  // namespace ht
