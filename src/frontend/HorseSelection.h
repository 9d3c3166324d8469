#pragma once
// The stable and shop: page through the horses, see their bars and prices, buy with coins or a
// rewarded video, select an owned horse for the races, and go back to the main menu.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/Registry.h"
#include "platform/Slider.h"
#include "platform/Text.h"

namespace hr {

class HorseSelection : public Component {
public:
    // Unsigned on purpose: paging never takes it below 0 or past the last horse.
    uint8_t current_horseIndex = 0;
    std::vector<int> horse_Price;
    int total_Coins = 0;
    Ref<Text> total_CoinsText;
    Ref<Text> horse_PriceText;
    std::vector<Ref<SceneObject>> horse; // display objects, each with a HorseScript
    Ref<Button> next_Button;
    Ref<Button> prev_Button;
    Ref<Button> select_Button;
    Ref<Button> buy_Button;
    Ref<Image> slider_img;
    bool is_loading = false;
    Ref<SceneObject> loading_panel;
    Ref<SceneObject> not_enaughmoneypanel;
    Ref<Text> progress_Text;
    Ref<Image> img_speed;
    Ref<Image> img_power;
    Ref<Image> img_stemina;
    Ref<Image> lock_image;
    Ref<Image> price_image;
    Ref<SceneObject> rewardbtn;
    // Shown while the horse on display is the one the races use (after SELECT, or on opening).
    Ref<SceneObject> selected_Mark;

    void onStart() override;

    void NextHorse();
    void PreviousHorse();
    void BuyOrSelect(int current_horse);
    void SetHorseSpecies(int carIndex);
    void SelectHorse();
    void BuyHorse();
    // Reward id 1: the horse on display becomes owned, the coins are untouched.
    void buyHorseReward();
    void BackToMainMenu();

    static void reflect(TypeBuilder<HorseSelection>& t);

private:
    bool owned(int index);
    void showOwnedControls();
    void showPrice(int index);
    void updatePaging();
    void showSelectedMark(int index);
    Routine LoadAsynchorounsly(std::string sceneName);
};

} // namespace hr
