#pragma once
// The first scene: the version label, the first-run notice (once per store), and the load of the
// main menu behind a progress bar.
#include <memory>

#include "platform/Image.h"
#include "platform/Registry.h"
#include "platform/SceneManager.h"
#include "platform/Text.h"

namespace hr {

class Splash : public Component {
public:
    Ref<SceneObject> pre;          // the first-run notice, its confirm button calls okbtn
    Ref<SceneObject> loadingPanel; // holds the progress bar
    Ref<Image> fillBar;            // may be left empty
    Ref<Text> versionTxt;

    void onEnable() override;
    void okbtn();
    void ContinueLoadScene();

    static void reflect(TypeBuilder<Splash>& t) {
        t.field("pre", &Splash::pre)
            .field("loadingPanel", &Splash::loadingPanel)
            .field("fillBar", &Splash::fillBar)
            .field("versionTxt", &Splash::versionTxt)
            .method("okbtn", &Splash::okbtn)
            .method("ContinueLoadScene", &Splash::ContinueLoadScene);
    }

private:
    Routine LoadAsyncScene(int index);
    std::shared_ptr<AsyncLoad> asyncLoad;
};

} // namespace hr
