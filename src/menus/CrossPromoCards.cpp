/*
 * Fills the card slots from one of three picture lists and answers taps on them. Each enabling
 * draws a number, and arrange turns it into a list and copies its pictures into the slots. A tap
 * is then resolved from the picture the card shows at that moment, not from its slot, so the tap
 * code needs no knowledge of the draw.
 */
#include "menus/CrossPromoCards.h"

#include <algorithm>

#include "platform/analytics.h"
#include "platform/describe.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/log.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(CrossPromoCards);

void CrossPromoCards::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("CardImages", CardImages);
    d.asset("CardSourceImage1", CardSourceImage1, "picture");
    d.asset("CardSourceImage2", CardSourceImage2, "picture");
    d.asset("CardSourceImage3", CardSourceImage3, "picture");
    d("randGen", randGen);
    d("VarnholdPage", VarnholdPage);
    d("TessalinePage", TessalinePage);
    d("CorvathPage", CorvathPage);
    d.op("PopulateImagesRandomly", &CrossPromoCards::PopulateImagesRandomly);
    d.op("arrange", &CrossPromoCards::arrange);
    d.op("CrosPromoSpecificButton", &CrossPromoCards::CrosPromoSpecificButton);
}

void CrossPromoCards::onEnable() {
    PopulateImagesRandomly();
}

void CrossPromoCards::PopulateImagesRandomly() {
    arrange(cf::engine().randomRange(0, 10));
}

void CrossPromoCards::arrange(int draw) {
    randGen = draw;
    // Over draws 0 to 9 the first list comes up four times in ten, the others three times each. A
    // draw of 5 fails the first test, passes the second and takes CardSourceImage2; anything above
    // 6 falls to the third.
    const std::vector<cf::Asset>& source = draw <= 3   ? CardSourceImage1
                                           : draw <= 6 ? CardSourceImage2
                                                       : CardSourceImage3;
    // A short list of slots or of pictures leaves the cards it does not reach as they are.
    const size_t n = std::min({CardImages.size(), source.size(), size_t(3)});
    for (size_t i = 0; i < n; ++i) {
        if (cf::Image* slot = CardImages[i].get()) slot->picture = source[i];
    }
}

void CrossPromoCards::CrosPromoSpecificButton(cf::Entity* card) {
    cf::Image* image = card ? card->get<cf::Image>() : nullptr;
    if (!image) return;  // a card without a picture shows no game
    struct Sibling {
        const char* picture;
        const char* event;
        const std::string* page;
    };
    const Sibling siblings[] = {{"1", "IconAdClicked_Varnhold", &VarnholdPage},
                                {"2", "IconAdClicked_Tessaline", &TessalinePage},
                                {"3", "IconAdClicked_Corvath", &CorvathPage}};
    for (const Sibling& s : siblings) {
        // The picture's name is the key, so pictures must be named exactly 1, 2 or 3; another name
        // matches no row and the tap does nothing.
        if (image->picture.name != s.picture) continue;
        // Sent before the page is checked, so a tap counts even when no page is set.
        cf::analytics().designEvent(s.event);
        if (s.page->empty()) {
            cf::logf("{}: no page is set for card {}; nothing is opened", entity().path(), s.picture);
        } else {
            cf::device().openUrl(*s.page);
        }
        return;
    }
}
