#include "arena_ui/pause_panel.hpp"

#include "arena/game_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

bool PausePanel::RoundRunning() {
  const GameManager* gm = GameManager::instance.get();
  return gm && gm->StartRound;
}

bool PausePanel::AtMenu() {
  const UIManager* ui = UIManager::instance.get();
  return ui && ui->MainMenuUI && ui->MainMenuUI->activeInHierarchy();
}

void PausePanel::Show(bool on) {
  if (GameObject* p = Panel.get()) p->SetActive(on);
  OfferPauseButton();
}

void PausePanel::OfferPauseButton() {
  // The pause control is there while a round runs and is not paused.
  const bool offered = !paused_ && RoundRunning();
  if (GameObject* b = PauseButton.get(); b && b->activeSelf() != offered) b->SetActive(offered);
}

void PausePanel::Pause() {
  if (paused_ || !RoundRunning()) return;
  scale_before_ = Time::timeScale();
  Time::SetTimeScale(0);
  paused_ = true;
  Show(true);
}

void PausePanel::Resume() {
  if (!paused_) return;
  Time::SetTimeScale(scale_before_);
  paused_ = false;
  Show(false);
}

void PausePanel::BackToTitle() {
  Resume();
  SceneManager::LoadScene(TitleScene);
}

void PausePanel::BackToMenu() {
  Resume();
  Engine::current().RestartMode(MenuScene);
}

void PausePanel::Update() {
  // A round that ends some other way (a test, a bot) takes the pause with it.
  if (paused_ && !RoundRunning()) Resume();
  OfferPauseButton();
  // Esc while a name is being typed ends the edit, not the round.
  if (UISystem::Get().focusedField()) return;
  if (Input::GetKeyDown(Key::Escape)) {
    if (paused_)
      Resume();
    else if (RoundRunning())
      Pause();
    else if (AtMenu())
      BackToTitle();
  } else if (Input::FocusLost() && RoundRunning()) {
    Pause();
  }
}

void PausePanel::OnDestroy() {
  // Leaving the scene while paused must not leave the next one frozen.
  if (paused_) Time::SetTimeScale(scale_before_);
}

}  // namespace ht
