#pragma once
// The arena's screens: the main menu, the in-round HUD and the two finish screens. It holds no
// game state: every value is read from GameManager when shown.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine_local.hpp"
#include "platform/event.hpp"
#include "platform/ref.hpp"

namespace ht {

class DisableObjectTimer;
class Image;
class InputField;
class PlayerScoreList;
class Text;

class UIManager : public Component {
 public:
  /// The countdown reactions.
  struct TimerInfo {
    Ref<DisableObjectTimer> Second60;
    Ref<DisableObjectTimer> Second10;
    Ref<DisableObjectTimer> Second5;
    Ref<Text> TSecond5;  ///< mirrors the timer during the last four seconds
  };

  static inline SingletonRef<UIManager> instance;

  Ref<GameObject> JoyStick;
  Ref<GameObject> GameUI;
  Ref<GameObject> MainMenuUI;
  Ref<Text> Timer;
  Ref<Text> Kills;
  Ref<Text> Zombie;
  Ref<GameObject> LoseScene;
  Ref<GameObject> WinScene;
  Ref<PlayerScoreList> Winnertable;
  Ref<Text> BestScore;
  Ref<Text> RankScore;
  Ref<Text> RankPlayer;
  Ref<Image> ProgresBarScore;
  std::vector<Ref<GameObject>> RankIcon;
  Ref<DisableObjectTimer> KilledObj;
  Ref<Text> KilledText;
  Ref<GameObject> ZombieList;
  Ref<GameObject> ButtonAdd10;
  Ref<GameObject> ButtonSpeed;
  Ref<GameObject> ButtonSkinAds;
  Ref<GameObject> ButtonPlay;
  Ref<GameObject> ButtonRank;
  Ref<Text> TextButtonRank;
  Ref<GameObject> NewSkinVFX;
  Ref<Text> NameTeam;
  Ref<InputField> NameField;                ///< where the player types NameTeam
  Ref<DisableObjectTimer> NameTakenNotice;  ///< "another team has that name"
  TimerInfo TimerReaction;

  void Awake() override;
  void OnDestroy() override;

  void OnStartRound();
  void OnFinishGame(bool fin);
  void SetTimer();
  void OnChangeKill(int k, int TeamDie);
  void OnChangeZombie(int k);
  void SetBestScore();
  void SetRank();
  /// A typed team name was refused: the field shows `kept` again and the notice comes up.
  void ShowNameTaken(const std::string& kept);
  void RepeatGame(bool rewarded);
  std::string FloatToTime(float toConvert, const std::string& format) const;

 private:
  Subscription start_sub_ = 0, finish_sub_ = 0;
};

}  // namespace ht
