#pragma once
// Three cards advertising the publisher's sibling games, arranged by a draw each time the panel opens; a
// tap opens the tapped game's store page.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui.h"
#include "platform/value.h"

class CrossPromoCards : public cf::Behaviour {
  public:
    CF_COMPONENT(CrossPromoCards);

    std::vector<cf::Ref<cf::Image>> CardImages;  // the three card slots, left to right
    std::vector<cf::Asset> CardSourceImage1;     // three arrangements of the cards "1", "2", "3"
    std::vector<cf::Asset> CardSourceImage2;
    std::vector<cf::Asset> CardSourceImage3;
    int randGen = 0;  // the last draw, 0 to 9
    // The sibling games' store pages: settings of the build's scene, by card "1", "2", "3".
    std::string VarnholdPage;
    std::string TessalinePage;
    std::string CorvathPage;

    void describe(cf::Describer& d) override;
    void onEnable() override;

    void PopulateImagesRandomly();
    // Shows the arrangement a draw of 0 to 9 picks: 0-3 the first, 4-6 the second, 7-9 the third.
    void arrange(int draw);
    void CrosPromoSpecificButton(cf::Entity* card);
};
