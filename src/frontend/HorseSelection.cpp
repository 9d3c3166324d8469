/*
 * Runs the stable screen: one display object is shown at a time, and current_horseIndex says
 * which. Paging moves that index, swaps the display objects and then refreshes the controls,
 * attribute bars and price for the new horse. Ownership, the selected horse and the coins live in
 * the preferences, so buying and selecting write there and the screen is redrawn from them.
 * Leaving starts a routine that loads the menu and drives the progress bar while is_loading is
 * set.
 */
#include "frontend/HorseSelection.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "frontend/HorseScript.h"
#include "platform/Engine.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

namespace {

// Each horse has its own key, the shared prefix followed by its index; the value 1 means owned.
std::string ownedKey(int index) {
    return std::string(PrefKeys::kCurrentHorse) + std::to_string(index);
}

void show(SceneObject* o, bool on) {
    if (o) o->setActive(on);
}
// Overload for component references, which switches the object the component sits on. Both
// versions ignore an unset reference, so the scene may leave controls out.
template <class C> void show(const Ref<C>& c, bool on) {
    if (c) c->sceneObject().setActive(on);
}

// Gives the shortest text that reads back as the same float: 12.5 becomes "12.5" and 50 becomes
// "50". to_chars writes no terminator, so the length comes from r.ptr.
std::string shortDecimal(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

void HorseSelection::reflect(TypeBuilder<HorseSelection>& t) {
    t.field("horse_Price", &HorseSelection::horse_Price)
        .field("total_Coins", &HorseSelection::total_Coins)
        .field("total_CoinsText", &HorseSelection::total_CoinsText)
        .field("horse_PriceText", &HorseSelection::horse_PriceText)
        .field("horse", &HorseSelection::horse)
        .field("next_Button", &HorseSelection::next_Button)
        .field("prev_Button", &HorseSelection::prev_Button)
        .field("select_Button", &HorseSelection::select_Button)
        .field("buy_Button", &HorseSelection::buy_Button)
        .field("slider_img", &HorseSelection::slider_img)
        .field("loading_panel", &HorseSelection::loading_panel)
        .field("not_enaughmoneypanel", &HorseSelection::not_enaughmoneypanel)
        .field("progress_Text", &HorseSelection::progress_Text)
        .field("img_speed", &HorseSelection::img_speed)
        .field("img_power", &HorseSelection::img_power)
        .field("img_stemina", &HorseSelection::img_stemina)
        .field("lock_image", &HorseSelection::lock_image)
        .field("price_image", &HorseSelection::price_image)
        .field("rewardbtn", &HorseSelection::rewardbtn)
        .field("selected_Mark", &HorseSelection::selected_Mark)
        .method("NextHorse", &HorseSelection::NextHorse)
        .method("PreviousHorse", &HorseSelection::PreviousHorse)
        .method("BuyOrSelect", &HorseSelection::BuyOrSelect)
        .method("SetHorseSpecies", &HorseSelection::SetHorseSpecies)
        .method("SelectHorse", &HorseSelection::SelectHorse)
        .method("BuyHorse", &HorseSelection::BuyHorse)
        .method("buyHorseReward", &HorseSelection::buyHorseReward)
        .method("BackToMainMenu", &HorseSelection::BackToMainMenu);
}

void HorseSelection::onStart() {
    total_Coins = PlayerPrefsManager::CoinPrefGet(prefs());
    int selected = prefs().getInt(PrefKeys::kCurrentPlayerSelect, 0);
    if (selected < 0 || selected >= static_cast<int>(horse.size()) || selected > UINT8_MAX) {
        // A stored index this stable cannot show would index past the display objects.
        debugLog("stable: stored horse " + std::to_string(selected) +
                 " is not in the stable; showing horse 0");
        selected = 0;
    }
    // The narrowing loses nothing, because the check above has already rejected negatives and
    // values over 255.
    current_horseIndex = static_cast<uint8_t>(selected);
    for (auto& h : horse)
        show(h.get(), false);
    // In an empty stable the fallback index 0 is itself out of range, hence this test.
    if (current_horseIndex < horse.size()) show(horse[current_horseIndex].get(), true);
    BuyOrSelect(current_horseIndex);
    SetHorseSpecies(current_horseIndex);
    is_loading = false;
    // The paging buttons answer from the first frame: opening on the last horse with Prev left
    // disabled by the scene would leave no way back.
    updatePaging();
}

void HorseSelection::updatePaging() {
    // Signed on purpose: an empty stable gives -1, which leaves both buttons disabled instead of
    // wrapping to a huge number.
    const int last = static_cast<int>(horse.size()) - 1;
    if (prev_Button) prev_Button->interactable = current_horseIndex > 0;
    if (next_Button) next_Button->interactable = current_horseIndex < last;
}

// The mark needs both ownership and a matching stored selection. If the store names horse 2 but
// its key is not 1, horse 2 shows no mark.
void HorseSelection::showSelectedMark(int index) {
    int selected = prefs().getInt(PrefKeys::kCurrentPlayerSelect, 0);
    bool ownedHere = index == 0 || owned(index);
    show(selected_Mark.get(), ownedHere && selected == index);
}

void HorseSelection::NextHorse() {
    if (horse.empty()) return;
    const int last = static_cast<int>(horse.size()) - 1;
    // The sum is an int, so it cannot wrap as the stored uint8_t would.
    int index = current_horseIndex + 1;
    if (index > last) {
        // Past the end the index stays on the last horse and nothing else changes.
        current_horseIndex = static_cast<uint8_t>(last);
        return;
    }
    current_horseIndex = static_cast<uint8_t>(index);
    show(horse[index].get(), true);
    // index is at least 1 here, so index - 1 is a valid entry.
    show(horse[index - 1].get(), false);
    if (prev_Button) prev_Button->interactable = true;
    if (next_Button) next_Button->interactable = index != last;
    BuyOrSelect(index);
    SetHorseSpecies(index);
    showPrice(index);
}

void HorseSelection::PreviousHorse() {
    if (current_horseIndex == 0) {
        // The previous button should not be pressable here; if it was, stay on horse 0 rather
        // than wrap the unsigned index round to 255.
        if (prev_Button) prev_Button->interactable = false;
        return;
    }
    int index = current_horseIndex - 1;
    // From horse 2 this makes 1 current, shows object 1 and hides object 2. Next is enabled
    // without a test, since a step back leaves a horse ahead.
    current_horseIndex = static_cast<uint8_t>(index);
    if (index < static_cast<int>(horse.size())) show(horse[index].get(), true);
    if (index + 1 < static_cast<int>(horse.size())) show(horse[index + 1].get(), false);
    if (next_Button) next_Button->interactable = true;
    if (prev_Button) prev_Button->interactable = index != 0;
    BuyOrSelect(index);
    SetHorseSpecies(index);
    showPrice(index);
}

bool HorseSelection::owned(int index) {
    return prefs().getInt(ownedKey(index), 0) == 1;
}

void HorseSelection::showOwnedControls() {
    show(select_Button, true);
    show(buy_Button, false);
    show(rewardbtn.get(), false);
    show(price_image, false);
    show(lock_image, false);
}

// Sets the whole group of controls from the ownership key, so nothing carries over from the horse
// shown before. Showing the select button does not select the horse; SelectHorse stores that
// choice.
void HorseSelection::BuyOrSelect(int current_horse) {
    // A not-enough-coins dialog was about the horse shown before.
    show(not_enaughmoneypanel.get(), false);
    if (owned(current_horse)) {
        showOwnedControls();
    } else {
        show(buy_Button, true);
        show(rewardbtn.get(), true);
        show(select_Button, false);
        show(price_image, true);
        show(lock_image, true);
    }
    // The first horse is everyone's, whatever its key says.
    if (current_horse == 0) showOwnedControls();
    showSelectedMark(current_horse);
}

// Copies the display object's HorseScript values straight into the bar fills. Both early returns
// log the index, because the bars then keep the values they had.
void HorseSelection::SetHorseSpecies(int carIndex) {
    if (carIndex < 0 || carIndex >= static_cast<int>(horse.size()) || !horse[carIndex]) {
        debugLog("stable: no display object for horse " + std::to_string(carIndex));
        return;
    }
    auto* h = horse[carIndex]->getComponent<HorseScript>();
    if (!h) {
        debugLog("stable: display object of horse " + std::to_string(carIndex) + " has no HorseScript");
        return;
    }
    if (img_speed) img_speed->setFillAmount(h->speed);
    if (img_power) img_power->setFillAmount(h->power);
    if (img_stemina) img_stemina->setFillAmount(h->stemina);
}

void HorseSelection::showPrice(int index) {
    // The price list is separate from the display list and may be shorter; the label then keeps
    // its previous text.
    if (index >= static_cast<int>(horse_Price.size())) {
        debugLog("stable: horse_Price has no entry for horse " + std::to_string(index));
        return;
    }
    if (horse_PriceText) horse_PriceText->text = std::to_string(horse_Price[index]);
}

void HorseSelection::SelectHorse() {
    // Stores the index without checking ownership; BuyOrSelect offers the button only for owned
    // horses and horse 0.
    prefs().setInt(PrefKeys::kCurrentPlayerSelect, current_horseIndex);
    showSelectedMark(current_horseIndex);
}

void HorseSelection::BuyHorse() {
    const int index = current_horseIndex;
    if (index >= static_cast<int>(horse_Price.size())) {
        debugLog("stable: horse_Price has no entry for horse " + std::to_string(index) + "; not sold");
        return;
    }
    // Reads the balance again, as it may have changed in the store since onStart.
    total_Coins = PlayerPrefsManager::CoinPrefGet(prefs());
    const int price = horse_Price[index];
    // An exact balance is enough: 500 coins against a price of 500 passes and leaves 0.
    if (total_Coins < price) {
        show(not_enaughmoneypanel.get(), true);
        return;
    }
    prefs().setInt(ownedKey(index), 1);
    int remaining = total_Coins - price;
    debugLog("stable: bought horse " + std::to_string(index) + ", coins left " + std::to_string(remaining));
    prefs().setInt(PrefKeys::kCoin, remaining);
    show(buy_Button, false);
    show(rewardbtn.get(), false);
    show(select_Button, true);
    // The label is read back from the store after the write, so it shows the balance that was
    // saved.
    if (total_CoinsText) total_CoinsText->text = std::to_string(PlayerPrefsManager::CoinPrefGet(prefs()));
    show(lock_image, false);
    show(price_image, false);
    // Buying does not select. The mark appears only if the stored selection already named this
    // horse, which had stayed unmarked while not owned.
    showSelectedMark(current_horseIndex);
}

// Grants the horse on display without touching the coins, and closes the not-enough-coins dialog
// in case it was open.
void HorseSelection::buyHorseReward() {
    prefs().setInt(ownedKey(current_horseIndex), 1);
    show(not_enaughmoneypanel.get(), false);
    show(buy_Button, false);
    show(rewardbtn.get(), false);
    show(select_Button, true);
    show(lock_image, false);
    show(price_image, false);
}

void HorseSelection::BackToMainMenu() {
    show(loading_panel.get(), true);
    // Must be set before the routine starts, because its loop ends as soon as it finds is_loading
    // false.
    is_loading = true;
    startRoutine(LoadAsynchorounsly("MainMenu"));
}

// The name is taken by value, so the coroutine keeps its own copy.
Routine HorseSelection::LoadAsynchorounsly(std::string sceneName) {
    // The gate stays open: the menu replaces this scene as soon as it has loaded. The bar only
    // covers the wait; at this rate it hardly moves.
    auto load = engine().scenes().loadAsync(sceneName);
    float fill = 0.0f; // stands in for a missing bar
    for (;;) {
        // The bar itself holds the progress between frames; without one, the local value carries
        // it.
        if (slider_img) fill = slider_img->fillAmount();
        if (fill == 1.0f || !is_loading) co_return;
        // A full second adds only 0.00005, which is 0.005 on the percentage label.
        fill += std::fabs(clock().deltaTime() * 0.00005f);
        if (progress_Text) progress_Text->text = shortDecimal(std::min(fill, 1.0f) * 100.0f) + "%";
        if (fill >= 1.0f) {
            // Clearing the flag ends the loop on the next pass, after the bar has been set back to
            // 0 below.
            is_loading = false;
            fill = 0.0f;
            load->allowActivation = true;
        }
        if (slider_img) slider_img->setFillAmount(fill);
        co_await nextFrame();
    }
}

} // namespace hr
