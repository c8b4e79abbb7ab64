/*
 * Checks which reply types each device context can write and how it treats the rest. A type that a
 * context lacks shows up in three ways that have to agree: Knows is false at compile time,
 * GetTypeInfo returns null, and ValueResponseTypeInfo throws. The other tests pin the text for a
 * type that the contexts share, the names and kinds of metadata entries, and the handling of
 * numbers and bytes that JSON cannot carry. The tests share no mutable state, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "alpaca/wire/AlpacaJsonContext.h"

namespace astrovane::alpaca {
namespace {

using Rot = RotatorAlpacaJsonContext;
using Foc = FocuserAlpacaJsonContext;
using Whl = FilterWheelAlpacaJsonContext;
using Tel = TelescopeAlpacaJsonContext;

// What each context may write is fixed at build time.
static_assert(Rot::Knows<AlpacaValueResponse<float>> && Foc::Knows<AlpacaValueResponse<std::int32_t>>);
// Knows has to yield false for a type the context lacks, not fail to compile, or this file would
// not build.
static_assert(!Tel::Knows<AlpacaValueResponse<float>> && !Tel::Knows<float> &&
              !Tel::Knows<AlpacaValueResponse<std::int32_t>>);
static_assert(!Foc::Knows<AlpacaValueResponse<AlpacaDateTime>> && !Foc::Knows<AlpacaRootInfo> &&
              !Whl::Knows<AlpacaPierSide>);
static_assert(Tel::Knows<AlpacaValueResponse<AlpacaDateTime>> && Tel::Knows<AlpacaRootInfo> &&
              Tel::Knows<std::vector<AlpacaDriveRate>>);

// The rotator's text serves as the reference for the other three contexts. The last check ties the
// two ways of writing together: the static Serialize and the entry from TypeInfo must give the
// same text.
TEST(AlpacaContext, AccessoryContextsWriteIdenticalText) {
  AlpacaValueResponse<std::vector<AlpacaStateValue>> reply;
  reply.ClientTransactionID = 3;
  reply.ServerTransactionID = 9;
  reply.Value = std::vector<AlpacaStateValue>{{"Position", std::int16_t{4}}};
  const std::string text = Rot::Serialize(reply);
  EXPECT_EQ(text, Foc::Serialize(reply));
  EXPECT_EQ(text, Whl::Serialize(reply));
  EXPECT_EQ(text, Tel::Serialize(reply));
  EXPECT_EQ(text, Rot::TypeInfo<decltype(reply)>().Serialize(reply));
}

TEST(AlpacaContext, LookupOfKnownAndUnknownTypes) {
  EXPECT_EQ(Foc::GetTypeInfo<AlpacaValueResponse<AlpacaDateTime>>(), nullptr);
  EXPECT_NE(Tel::GetTypeInfo<AlpacaValueResponse<AlpacaDateTime>>(), nullptr);
  EXPECT_EQ(Tel::GetTypeInfo<AlpacaValueResponse<float>>(), nullptr);

  // One entry per type and context, the same object on every call.
  EXPECT_EQ(&Rot::TypeInfo<AlpacaResponse>(), &Rot::TypeInfo<AlpacaResponse>());
  EXPECT_EQ(&Rot::TypeInfo<AlpacaResponse>(), Rot::GetTypeInfo<AlpacaResponse>());
  // The two entries belong to different contexts, so the casts to const void* let their addresses
  // be compared whatever their types are.
  EXPECT_NE(static_cast<const void*>(&Rot::TypeInfo<AlpacaResponse>()),
            static_cast<const void*>(&Foc::TypeInfo<AlpacaResponse>()));

  EXPECT_EQ(&Foc::ValueResponseTypeInfo<double>(), &Foc::TypeInfo<AlpacaValueResponse<double>>());
  try {
    // A try block is used because the message is checked as well as the type. It names the value
    // type float as Single, the same word that appears in the entry name
    // AlpacaValueResponseSingle.
    Tel::ValueResponseTypeInfo<float>();
    FAIL() << "no error";
  } catch (const AlpacaJsonNotSupported& e) {
    EXPECT_STREQ(e.what(), "No JSON metadata registered for Single.");
  }
  EXPECT_THROW(Whl::ValueResponseTypeInfo<AlpacaRate>(), AlpacaJsonNotSupported);
}

TEST(AlpacaContext, EntryNamesAndKinds) {
  // Entry names are built from parts: a vector adds Array to its element's name, and a reply puts
  // AlpacaValueResponse in front. A reply holding a vector of AlpacaStateValue therefore gives
  // AlpacaValueResponseAlpacaStateValueArray.
  const struct {
    std::string name;
    AlpacaJsonTypeKind kind;
    std::string expectedName;
    AlpacaJsonTypeKind expectedKind;
  } cases[] = {
      {Tel::TypeInfo<AlpacaResponse>().Name(), Tel::TypeInfo<AlpacaResponse>().Kind(), "AlpacaResponse",
       AlpacaJsonTypeKind::Object},
      {Rot::TypeInfo<AlpacaValueResponse<float>>().Name(), Rot::TypeInfo<AlpacaValueResponse<float>>().Kind(),
       "AlpacaValueResponseSingle", AlpacaJsonTypeKind::Object},
      {Foc::TypeInfo<std::vector<std::int32_t>>().Name(), Foc::TypeInfo<std::vector<std::int32_t>>().Kind(),
       "Int32Array", AlpacaJsonTypeKind::Array},
      {Whl::TypeInfo<AlpacaStateValue>().Name(), Whl::TypeInfo<AlpacaStateValue>().Kind(), "AlpacaStateValue",
       AlpacaJsonTypeKind::Value},
      {Tel::TypeInfo<AlpacaValueResponse<std::vector<AlpacaStateValue>>>().Name(),
       Tel::TypeInfo<AlpacaValueResponse<std::vector<AlpacaStateValue>>>().Kind(),
       "AlpacaValueResponseAlpacaStateValueArray", AlpacaJsonTypeKind::Object},
      {Tel::TypeInfo<AlpacaValueResponse<AlpacaPierSide>>().Name(), AlpacaJsonTypeKind::Object,
       "AlpacaValueResponseAlpacaPierSide", AlpacaJsonTypeKind::Object},
      {Tel::TypeInfo<AlpacaValueResponse<AlpacaDateTime>>().Name(), AlpacaJsonTypeKind::Object,
       "AlpacaValueResponseDateTime", AlpacaJsonTypeKind::Object},
      {Tel::TypeInfo<AlpacaDriveRate>().Name(), Tel::TypeInfo<AlpacaDriveRate>().Kind(), "AlpacaDriveRate",
       AlpacaJsonTypeKind::Value},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.name, c.expectedName);
    EXPECT_EQ(c.kind, c.expectedKind) << c.name;
  }
}

TEST(AlpacaContext, NonFiniteNumbersProduceNoReply) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    AlpacaValueResponse<double> d;
    d.Value = bad;
    EXPECT_THROW(Foc::Serialize(d), std::invalid_argument);
    AlpacaValueResponse<float> f;
    // The narrowing keeps NaN and both infinities as they are, so the float path meets the same
    // three cases as the double path.
    f.Value = static_cast<float>(bad);
    EXPECT_THROW(Rot::TypeInfo<AlpacaValueResponse<float>>().Serialize(f), std::invalid_argument);
    AlpacaValueResponse<std::vector<AlpacaStateValue>> s;
    s.Value = std::vector<AlpacaStateValue>{{"Temperature", bad}};
    EXPECT_THROW(Foc::Serialize(s), std::invalid_argument);
    AlpacaValueResponse<std::vector<AlpacaRate>> rates;
    // The first number is finite, so the exception has to come from the second one.
    rates.Value = std::vector<AlpacaRate>{{0.1, bad}};
    EXPECT_THROW(Tel::Serialize(rates), std::invalid_argument);
  }
}

TEST(AlpacaContext, InvalidUtf8IsWrittenAsReplacementCharacter) {
  AlpacaValueResponse<std::string> r;
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  r.Value = std::string("a\xFF" "b");
  // The 22 characters reach just past the value: 10 for the opening, 1 for a, 6 for the escape, 1
  // for b, and 4 up to the C of the next key.
  EXPECT_EQ(Rot::Serialize(r).substr(0, 22), R"({"Value":"a\uFFFDb","C)");
}

}  // namespace
}  // namespace astrovane::alpaca
