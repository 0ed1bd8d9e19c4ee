#pragma once
// The weapon-id table: the weapon chosen in the menus (id 0 to 7, saved under "currentWeapon") mapped to its
// slot in PlayerWeapons::weaponOrder, its reserve-ammunition key and the reserve a level starts with when
// nothing is saved, plus the in-level shop's grants. The level start, the periodic ammunition save and the
// shop all read this one table.
#include <array>
#include <string>
#include <string_view>

#include "core/MyGameConstants.h"

struct WeaponIdRow {
    int weaponId;
    int slot;                     // index in PlayerWeapons::weaponOrder
    std::string_view ammoSuffix;  // reserve key = MyGameConstants::ammoQuantity + suffix
    int defaultAmmo;              // reserve at level start when the key is absent
    bool savesAmmo;               // ids 6 and 7 read the id-5 key but never write it
    bool inShop;                  // the in-level shop has amounts for this id
    int videoGrant;               // reserve added by the shop's rewarded video
    int coinGrant;                // reserve added by the shop's 50-coin purchase
};

inline constexpr int kWeaponIdCount = 8;
inline constexpr int kGrenadeSlot = 8;      // grenades: weaponOrder entry 8, count under "GetNades"
inline constexpr int kMinWeaponSlots = 11;  // ids 6 and 7 use slots 9 and 10
inline constexpr int kShopPrice = 50;       // coins per in-level ammunition or grenade purchase

inline constexpr std::array<WeaponIdRow, kWeaponIdCount> kWeaponIds{{
    {0, 3, "1", 30, true, true, 15, 30},
    {1, 4, "2", 120, true, true, 75, 150},
    {2, 5, "3", 120, true, true, 75, 150},
    {3, 2, "4", 30, true, true, 15, 30},
    {4, 6, "5", 300, true, true, 150, 300},
    {5, 7, "6", 30, true, true, 15, 30},
    {6, 9, "6", 30, false, false, 0, 0},
    {7, 10, "6", 30, false, false, 0, 0},
}};

// The row of a weapon id; nullptr for an id outside 0 to 7 (a bad saved value gives no weapon).
constexpr const WeaponIdRow* weaponIdRow(int weaponId) {
    return weaponId >= 0 && weaponId < kWeaponIdCount ? &kWeaponIds[size_t(weaponId)] : nullptr;
}

inline std::string ammoKey(const WeaponIdRow& row) {
    return MyGameConstants::ammoQuantity + std::string(row.ammoSuffix);
}
