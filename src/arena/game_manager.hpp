#pragma once
// The spine of arena mode: the team, civilian, skin and rank tables, the round (start, one-second
// timer, end by time or by the player's team being wiped out) and the two round events.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine_local.hpp"
#include "platform/event.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/save_load.hpp"
#include "platform/template.hpp"

namespace ht {

class AgentController;
class DispatchQueue;
class AdNetworkManager;
class Joystick;
class MetaDataTeam;

class GameManager : public Component {
 public:
  /// One team: its configuration, its progress and its live state in a round.
  struct TeamSetting {
    std::string Name;
    int Place = 0;                ///< final place in the last finished round, 0 = first
    int layer = 0;                ///< physics layer of every creature of the team
    int ZombieIndex = 0;          ///< skin index (0 = civilian look)
    Ref<MetaDataTeam> MetaInfos;  ///< the billboard over the leader
    Color ColorTeam;
    std::vector<Ref<AgentController>> ZombieList;  ///< the crowd; the leader is never in it
    Ref<AgentController> TargetSpawn;              ///< the team's leader
    std::vector<Ref<GameObject>> WalkTargets;
    Ref<AgentController> CurrentCreteZombie;
    int BeginCreaturesCount = 1;
    float DistanceTransformation = 3;  ///< capture radius, world units
    float SpeedMove = 10;              ///< world units per second
    int BestScore = 0;
    int Rank = 1;
    float Money = 0;
    bool finishRound = false;  ///< wiped out in the running round
    Vector3 StartPosition;
    int Kill = 0;
  };

  /// The saved part of one team.
  struct TeamSettingSaveData {
    std::string Name;
    int ZombieIndex = 0;
    int BeginCreaturesCount = 1;
    float DistanceTransformation = 3;
    float SpeedMove = 10;
    int BestScore = 0;
    int Rank = 1;
    float Money = 0;
    static constexpr auto kFields = std::make_tuple(
        Field("Name", &TeamSettingSaveData::Name),
        Field("ZombieIndex", &TeamSettingSaveData::ZombieIndex),
        Field("BeginCreaturesCount", &TeamSettingSaveData::BeginCreaturesCount),
        Field("DistanceTransformation", &TeamSettingSaveData::DistanceTransformation),
        Field("SpeedMove", &TeamSettingSaveData::SpeedMove),
        Field("BestScore", &TeamSettingSaveData::BestScore),
        Field("Rank", &TeamSettingSaveData::Rank), Field("Money", &TeamSettingSaveData::Money));
  };

  /// One selectable zombie skin.
  struct ZombieSetting {
    Ref<GameObject> Zombie;  ///< the model shown in the menu's skin selector
    bool Lock = true;
    int LockType = 0;  ///< 0: "SkinVideo" reward; 2: reaching NeedRank
    int NeedRank = 0;
  };

  /// Civilians: configuration and live lists.
  struct PeopleSetting {
    Ref<AgentController> CurrentCretePeople;
    Ref<GameObject> ParentPeople;
    std::vector<Template<AgentController>> PeopleList;  ///< entry 0 also makes crowd creatures
    std::vector<Ref<AgentController>> PeopleListSum;    ///< civilians alive now
    std::vector<Ref<GameObject>> PeopleSpawnPoint;
    std::vector<Ref<GameObject>> PeopleMovePoint;
    float TimeCreatePeopleMin = 0.5f;
    float TimeCreatePeopleMax = 2.5f;
    float CurrentTimeCreatePeople = 0;  ///< game time after which the next civilian may appear
    int MaxPeopleObject = 100;
  };

  /// One rank.
  struct RankSetting {
    Template<GameObject> RankVFXSmall;  ///< effect over every leader of a team of this rank
    Ref<GameObject> RankVFXBig;         ///< switched on when the player's team reaches it
    float NeedMoney = 0;                ///< money needed to leave this rank
  };

  static inline SingletonRef<GameManager> instance;

  Ref<AdNetworkManager> AdNetwork;
  Ref<Joystick> joystick;
  float TimeRound = 120;
  float CurrentTimeRound = 0;
  bool StartRound = false;
  int TeamCount = 2;
  std::vector<float> TopPlacecScore;
  static inline EngineEvent<bool> FinishRoundEvent;
  static inline EngineEvent<> StartRoundEvent;
  /// A team was paid for its place: team index, money paid.
  static inline EngineEvent<int, float> PayoutEvent;
  /// A team was wiped out: its leader was caught with no crowd left. Team index, then the team
  /// that caught it (−1: none). Raised before the round ends for the player's team.
  static inline EngineEvent<int, int> TeamWipedOutEvent;
  bool x2Rewarded = false;
  int ZombieIndexList = 0;
  int AdditionalZome = 0;
  int AdditionalSpeed = 0;
  std::vector<TeamSetting> TeamSettings;
  TeamSettingSaveData TeamSettingSaveDatas;
  std::vector<ZombieSetting> ZombieSettings;
  PeopleSetting PeopleSettings;
  std::vector<RankSetting> RankSettings;
  std::string identifier = "TeamSettingsData";
  std::vector<Ref<GameObject>> MilitaryObject;
  bool NewRank = false;
  bool continueRoundTimer = true;
  int tmpCount = 0;
  float tmpSpeed = 0;
  Vector3 RespPoint;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The round.
  void StartRoundButton();
  void OnStartRound();
  void OnFinishRound(bool fin);
  void OnFinishGame(bool fin);
  void ResetPeramFinishGame();
  Routine onRoundTimer();
  void RateOpen();

  // Team setup at round start.
  void CrateTeamParamOnStart();
  void SetActiveCommand();
  void CrateTeamCreatureOnStart();

  /// Team TeamAttack caught the leader of team TeamCheck.
  void CheckTeamOnFinishGame(int TeamCheck, int TeamAttack);

  // Civilians.
  void SetTimerCreatePeople();
  void CratePeople();

  // Results, the saved profile, skins and rewards.
  void GetRewarded();
  void Save();
  void Load();
  /// Keeps the typed name unless another team bears it (letter case aside): two teams of one
  /// name would share one row of the score table. Then the old name stays and the HUD says so.
  void SaveName();
  /// True when a team other than `team` is called `name`, letter case aside.
  bool NameTakenByAnotherTeam(const std::string& name, size_t team) const;
  void ZombieView(int index);
  void UnlockSkin();
  /// Safe from any thread: only hands the zone to the main thread.
  void SetAdsActions(const std::string& ZoneAds);
  Routine ThisWillBeExecutedOnTheMainThread(std::string ZoneAds);
  void SetAdsActions_tred(const std::string& ZoneAds);
  void SetAdditionlZombie() { AdditionalZome = 10; }
  void SetSpeedMove() { AdditionalSpeed = 2; }

  /// Crowd size of team i.
  int CrowdSize(int team) const {
    return static_cast<int>(TeamSettings[static_cast<size_t>(team)].ZombieList.size());
  }

  /// The store page the rate control opens; empty: the deployment's setting.
  std::string storeAddress;

 private:
  void PayPlace(TeamSetting& team, bool player);

  Subscription start_sub_ = 0, finish_sub_ = 0;
  bool is_instance_ = false;
  DispatchQueue* dispatch_ = nullptr;  // taken on the main thread, used from any
  Coroutine round_timer_;
};

}  // namespace ht
