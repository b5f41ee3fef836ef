#include <gtest/gtest.h>

#include <string>

#include "foundation/PvJsonEx.h"
#include "tests/foundation/json_test_util.h"

namespace {

using PvJsonEx::Document;
using PvJsonEx::Handle;
using PvJsonEx::InvalidHandle;

TEST(JsonHandles, DocumentAccessMakesTheRootItNeeds) {
  Document by_key;
  by_key[u"a"][u"b"].SetString(u"x");
  EXPECT_EQ(by_key.Serialize(), u"{\"a\":{\"b\":\"x\"}}");
  Document by_index;
  by_index[2u].SetInt(7);
  EXPECT_EQ(by_index.Serialize(), u"[null,null,7]");
  // Once a root exists, it is never replaced by access of the other kind.
  EXPECT_EQ(by_key[0u].value(), nullptr);
  EXPECT_EQ(by_index[u"a"].value(), nullptr);
  EXPECT_EQ(by_key.Serialize(), u"{\"a\":{\"b\":\"x\"}}");
}

TEST(JsonHandles, AccessReplacesAMemberOfTheWrongKind) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"n\":5,\"s\":\"t\",\"keep\":1}"));
  Handle n = doc[u"n"];
  Handle inner = n[u"x"];
  EXPECT_EQ(doc[u"n"].GetType(), PvJsonEx::TypeObject);
  EXPECT_EQ(n.GetType(), PvJsonEx::TypeObject);  // the handle follows the replacement
  EXPECT_EQ(inner.GetType(), PvJsonEx::TypeNull);
  EXPECT_EQ(inner.container(), doc[u"n"].value());
  doc[u"s"][1u].SetInt(3);
  EXPECT_EQ(doc.Serialize(), u"{\"keep\":1,\"n\":{\"x\":null},\"s\":[null,3]}");
}

// A walk over a list meets its elements themselves, not handles to them: an
// element of another kind than the walker expects stays as it is (replacing
// it would destroy the very object the call runs on).
TEST(JsonHandles, AValueReachedByReferenceIsNeverReplacedUnderItself) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"list\":[1,\"t\"],\"o\":{\"n\":2}}"));
  PvJsonEx::Value& number = *doc[u"list"][0u].value();
  EXPECT_EQ(number[u"filePath"].value(), nullptr);
  number.SetString(u"x");
  PvJsonEx::Value& member = *doc[u"o"][u"n"].value();
  EXPECT_EQ(member[0u].value(), nullptr);
  member.SetString(u"y");
  // Of the right kind, it is changed in place.
  PvJsonEx::Value& text = *doc[u"list"][1u].value();
  text.SetString(u"u");
  EXPECT_EQ(doc.Serialize(), u"{\"list\":[1,\"u\"],\"o\":{\"n\":2}}");
}

TEST(JsonHandles, IndexGrowsAnArrayWithNulls) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"list\":[]}"));
  Handle fifth = doc[u"list"][5u];
  EXPECT_EQ(doc[u"list"].Size(), 6u);
  for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(doc[u"list"][i].GetType(), PvJsonEx::TypeNull);
  auto* element = fifth.value();
  EXPECT_EQ(element->index(), 5u);
  doc[u"list"][1u];  // inside the count: no growth
  EXPECT_EQ(doc[u"list"].Size(), 6u);
  // A negative index taken as signed gives nothing and grows nothing.
  EXPECT_EQ(doc[u"list"][static_cast<unsigned>(-1)].value(), nullptr);
  EXPECT_EQ(doc[u"list"].Size(), 6u);
}

TEST(JsonHandles, RootsAndTheInvalidHandleCannotBeSet) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"[1]"));
  EXPECT_EQ(doc[u"x"].value(), nullptr);  // a root array has no container to be replaced in
  doc.SetString(u"x");
  doc.SetInt(4);
  EXPECT_EQ(doc.Serialize(), u"[1]");

  Handle invalid = InvalidHandle();
  invalid.SetString(u"x");
  invalid.SetUtf8String("x");
  invalid.SetInt(1);
  EXPECT_EQ(invalid[u"a"][2u].value(), nullptr);
  EXPECT_EQ(InvalidHandle().value(), nullptr);
  EXPECT_EQ(InvalidHandle().container(), nullptr);
  EXPECT_EQ(invalid.GetString(), nullptr);
  EXPECT_EQ(invalid.GetInt64(), 0);
  EXPECT_EQ(invalid.Size(), 0u);
  EXPECT_EQ(invalid.GetType(), PvJsonEx::TypeNone);
  EXPECT_EQ(invalid.Serialize(), u"");
}

TEST(JsonHandles, SettersRetypeAndReadersConvert) {
  Document doc;
  Handle h = doc[u"v"];
  h.SetInt(-5);
  EXPECT_EQ(h.GetType(), PvJsonEx::TypeLong);
  EXPECT_EQ(h.GetInt64(), -5);  // sign-extended
  EXPECT_EQ(h.GetString(), nullptr);
  h.SetString(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(h.GetType(), PvJsonEx::TypeString);
  EXPECT_EQ(std::u16string(h.GetString()), u"");
  EXPECT_EQ(h.GetInt64(), 0);
  h.SetUtf8String("中文");
  EXPECT_EQ(std::u16string(doc[u"v"].GetString()), u"中文");
  h.SetString(std::u16string(u"ab\0cd", 5));  // text ends at a NUL
  EXPECT_EQ(doc.Serialize(), u"{\"v\":\"ab\"}");
  EXPECT_EQ(doc.Size(), 1u);
  EXPECT_EQ(doc[u"v"].Size(), 0u);
}

TEST(JsonHandles, ChangeChildTypeRefusesStrangersAndUnknownTypes) {
  Document doc;
  ASSERT_TRUE(doc.Parse(u"{\"a\":[1,\"x\"],\"b\":2}"));
  auto* object = static_cast<PvJsonEx::ValueObject*>(doc.root());
  auto* array = static_cast<PvJsonEx::ValueArray*>(doc[u"a"].value());
  PvJsonEx::Value* b = doc[u"b"].value();
  EXPECT_EQ(array->ChangeChildType(b, PvJsonEx::TypeString), nullptr);
  EXPECT_EQ(object->ChangeChildType(array->at(0), PvJsonEx::TypeString), nullptr);
  EXPECT_EQ(object->ChangeChildType(b, 8), nullptr);
  EXPECT_EQ(object->ChangeChildType(b, PvJsonEx::TypeLongLong), b);
  PvJsonEx::Value* fresh = array->ChangeChildType(array->at(1), PvJsonEx::TypeDouble);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->index(), 1u);
  EXPECT_EQ(fresh->parent(), array);
  EXPECT_EQ(doc.Serialize(), u"{\"a\":[1,0.000000],\"b\":2}");
  for (int type : {0, 8, 10, -1}) EXPECT_EQ(PvJsonEx::CreateValue(type, nullptr), nullptr);
}

// The way every list file is built: document[i][key] retypes the fresh null
// element into an object in its array. The replaced element is destroyed
// there, so nothing of it may be read afterwards (an address-sanitizer build
// reports a read of freed memory otherwise).
TEST(JsonHandles, ListsBuiltElementByElementKeepTheirPlaces) {
  Document doc;
  for (unsigned i = 0; i < 3; ++i) {
    Handle entry = doc[i];
    entry[u"name"].SetString(u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    entry[u"id"].SetInt(static_cast<int>(i));
    EXPECT_EQ(entry.value()->index(), i);
    EXPECT_EQ(entry.value()->parent(), doc.root());
  }
  Document nested;
  nested[u"list"][1u][u"k"][0u].SetInt(5);
  EXPECT_EQ(doc.Serialize(), u"[{\"id\":0,\"name\":\"n0\"},{\"id\":1,\"name\":\"n1\"},{\"id\":2,\"name\":\"n2\"}]");
  EXPECT_EQ(nested.Serialize(), u"{\"list\":[null,{\"k\":[5]}]}");
}

// Growing one element at a time copied the whole array at every step; a
// list of this size then never finished.
TEST(JsonHandles, AListOfNineHundredThousandEntriesIsBuiltWrittenAndReadBack) {
  constexpr unsigned kEntries = 900000;
  Document doc;
  for (unsigned i = 0; i < kEntries; ++i) doc[i].SetInt(static_cast<int>(i));
  const std::u16string text = doc.Serialize();
  Document read;
  ASSERT_TRUE(read.Parse(text));
  ASSERT_EQ(read.Size(), kEntries);
  EXPECT_EQ(read[kEntries - 1].GetInt64(), kEntries - 1);
  EXPECT_EQ(read[kEntries - 1].value()->index(), kEntries - 1);
}

}  // namespace
