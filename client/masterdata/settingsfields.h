/*
 * String constants with the objectNames of the settings window's fields. The page checks in
 * settingsrules.cpp put one of them into each Refusal, so the window knows which field gets the
 * focus, and tests can look the same widgets up by name.
 */
#pragma once

// objectNames of the settings window's fields that checks and tests refer to. Flag rows have
// their own names (FlagObjectName in settingsrules.h).
namespace client::fields {

// Every name is plain ASCII, which is why the checks turn them into QString with fromLatin1.
inline constexpr char kIcCard[] = "icgl_CheckBox";
inline constexpr char kCardPassword[] = "kmm_Edit";
inline constexpr char kSingleOn[] = "ycxf_CheckBox";
inline constexpr char kSingleAmount[] = "ycxfje_Edit";
inline constexpr char kSingleReferrer[] = "jsrjf_Edit";
inline constexpr char kReferOn[] = "tj_CheckBox";
inline constexpr char kReferPoints[] = "tjjf_Edit";
inline constexpr char kWalkInOn[] = "skjs_CheckBox";
inline constexpr char kWalkInPoints[] = "skjsjf_Edit";
// Only one of these two radio buttons is ticked at a time; CardPageStatements writes row 22 as "2"
// for the integer formula and "1" otherwise.
inline constexpr char kFormulaWhole[] = "gs1_RadioButton";
inline constexpr char kFormulaInteger[] = "gs2_RadioButton";
inline constexpr char kCopies[] = "dyfs_Edit";
inline constexpr char kRounding[] = "swrw_ComboBox";
inline constexpr char kCashDrawer[] = "qx_CheckBox";
inline constexpr char kDisplayOn[] = "kx_CheckBox";
inline constexpr char kDisplayPort[] = "kxdk_ComboBox";
inline constexpr char kRatio[] = "zdbl_Edit";
inline constexpr char kOrganisation[] = "dwmch_Edit";
inline constexpr char kLocalBranch[] = "bdmch_ComboBox";
inline constexpr char kPhoto1[] = "zp1_Edit";
inline constexpr char kPhoto2[] = "zp2_Edit";
inline constexpr char kPhoto3[] = "zp3_Edit";
inline constexpr char kSmsServer[] = "dxfwqmch_Edit";
inline constexpr char kSmsPort[] = "dxfwqdkh_Edit";
inline constexpr char kSmsUser[] = "dxfwqyhm_Edit";
inline constexpr char kSmsPassword[] = "dxfwqmm_Edit";
inline constexpr char kSmsDays[] = "dxday_Edit";
inline constexpr char kSmsBirth[] = "dxbirth_CheckBox";
inline constexpr char kSmsAnniversary[] = "dxjnr_CheckBox";
inline constexpr char kSmsAllBranches[] = "dxfzhjg_CheckBox";
inline constexpr char kBirthMemo[] = "birth_Memo";
inline constexpr char kAnniversaryMemo[] = "jnr_Memo";

}  // namespace client::fields
