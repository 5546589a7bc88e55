// The fingerprints (ShippedFingerprint) of every template the generator
// wrote, up to and with the current version, with the states of the main
// line that wrote them, made by scripts/shipped-template-history.sh; the first
// template of each earlier fingerprint is kept under
// resources/tests/data/shipped/ for the tests. A change of a template's bytes
// adds its new fingerprint here (a test names it).
#include "resources/shipped.h"

namespace kv {

const QHash<QString, QStringList> &ShippedHistory()
{
    static const QHash<QString, QStringList> history = {
        {QStringLiteral("Group.rpf"), {
            QStringLiteral("9c28ec7807b64d6e3344d1fe3ff2e300"),   // a351ff5 5339a04 7954460 666aac4 302d073 4621c0d 37818e2
            QStringLiteral("d5c370d0fee8dced2d8b62dd057d1d36"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("62d6808abe978047502eeb61be93d8a3"),   // 4a88a84 cc2a87d 3d7d316
            QStringLiteral("42865ca40dcbaf77928e2315145e8f67"),   // 543d22a
        }},
        {QStringLiteral("Group2.rpf"), {
            QStringLiteral("3e4c006e27a4474248891551b95a7531"),   // a351ff5 5339a04 7954460 666aac4 302d073 4621c0d 37818e2
            QStringLiteral("5249b36578b79931e514eb237c468ece"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("fecfec149f8d8a756bbfe529bf1444a1"),   // 4a88a84 cc2a87d 3d7d316
            QStringLiteral("4d2374f219dd30ae51a5377e479d0f3d"),   // 543d22a
        }},
        {QStringLiteral("Group2_brd.rpf"), {
            QStringLiteral("3ccbde30ee272956bde9418bfb75660f"),   // a351ff5 5339a04 7954460 666aac4 302d073 4621c0d
            QStringLiteral("ae180a457cc283e33021222d43376c00"),   // 37818e2
            QStringLiteral("cdcec22e9c04a21ad5b9b154a9882631"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("103118db0536006377bebd01829afa44"),   // 4a88a84 cc2a87d 3d7d316
            QStringLiteral("3cee2b790ba4ebd79a779b97dcbab44a"),   // 543d22a
        }},
        {QStringLiteral("Group_brd.rpf"), {
            QStringLiteral("3be8df25f8a6320979ee47bb97e1b9b0"),   // a351ff5 5339a04 7954460 666aac4 302d073 4621c0d
            QStringLiteral("fef6356442bdc8c463e308578a8c2aed"),   // 37818e2
            QStringLiteral("c77c3ad18a422867cfc5dff51dd4d9f7"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("dca68c20a66589544e223696c45c5485"),   // 4a88a84 cc2a87d 3d7d316
            QStringLiteral("bc78e33f746744f4fd2ef02b141c9ab9"),   // 543d22a
        }},
        {QStringLiteral("ModelsList.rpf"), {
            QStringLiteral("38f5303c2eeed06e66ddffd135309879"),   // a351ff5 5339a04 7954460 666aac4 302d073 4621c0d 37818e2
            QStringLiteral("6fb9716d5372475dda737191debed400"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("850372b0f3fecf4fb18eb00b74b8f91d"),   // 4a88a84 cc2a87d 3d7d316
            QStringLiteral("01ab22eda3b29d7fd9d66f983ab2f077"),   // 543d22a
        }},
        {QStringLiteral("RskMaps.rpf"), {
            QStringLiteral("f28121f695f35e6ad87c0e8119916ef3"),   // 666aac4 302d073
            QStringLiteral("e10dc58697bb99b883d9af821f9f05ef"),   // 4621c0d 37818e2 d00d4cc
            QStringLiteral("d129c04b71cecf367857204d5aa0f2f1"),   // 72b6fa7 dec4c1f 4a88a84 cc2a87d 3d7d316
        }},
        {QStringLiteral("Scraps.rpf"), {
            QStringLiteral("3dfb2806d296435f3894ee64bc0b332f"),   // 5339a04 7954460 666aac4 302d073 4621c0d 37818e2
            QStringLiteral("aac31d23725e0377b1b59635acefbc38"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("872638d01280b1b80fd346ee71d8bedb"),   // 4a88a84 cc2a87d 3d7d316
        }},
        {QStringLiteral("ScrapsInfo.rpf"), {
            QStringLiteral("36a23b9b7bafddfacc294fb0d4386651"),   // 302d073 4621c0d 37818e2
            QStringLiteral("c5c5158917df0ea2f563f1a6c8a2d72d"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("ccd2fe4b9ebf15fdc6fb9b091e477fc5"),   // 4a88a84 cc2a87d 3d7d316
        }},
        {QStringLiteral("ScrapsLbl.rpf"), {
            QStringLiteral("047b575697e198bc99c7ced924049f6b"),   // 302d073 4621c0d 37818e2 d00d4cc 72b6fa7 dec4c1f 4a88a84 cc2a87d 3d7d316
        }},
        {QStringLiteral("Statistic.rpf"), {
            QStringLiteral("49457057ccae62192aa08e95e6145c25"),   // 302d073 4621c0d 37818e2
            QStringLiteral("c1349fdaabd49da127d8f32d6ba1e70c"),   // d00d4cc 72b6fa7 dec4c1f 4a88a84 cc2a87d 3d7d316
        }},
        {QStringLiteral("StdSheets.rpf"), {
            QStringLiteral("43221102edafde2a7097b8358465b0ec"),   // 5339a04 7954460 666aac4 302d073 4621c0d 37818e2
            QStringLiteral("a67cff3030459e412db92233886db3ae"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("47a0f25dfe79d988ffe2c1332eba7dad"),   // 4a88a84 cc2a87d 3d7d316
        }},
        {QStringLiteral("WareHouseInfo.rpf"), {
            QStringLiteral("2e1e6c6166661a13fb236b6c01267b53"),   // 5339a04 7954460 666aac4 302d073 4621c0d 37818e2
            QStringLiteral("dc8544e92ca21e20f177fdc18f0ce578"),   // d00d4cc 72b6fa7 dec4c1f
            QStringLiteral("4cd41909fd9c553b1442b6451cc91d7a"),   // 4a88a84 cc2a87d 3d7d316
        }},
    };
    return history;
}

} // namespace kv
