/*
 * Tests migrateParameterTree. The function takes a bare PARAMETERS tree and returns a new one. It
 * appends a PARAM with value 0.0 for each missing dynamic source switch and drops value properties
 * that are not finite numbers in float range. It returns an invalid tree for any other root type.
 * The input is left unchanged and shares no node with the result.
 */
#include "tests/core/StateTestHelpers.h"

using namespace orlix::test;

TEST (StateMigration, AddsMissingSourceSwitchesAfterTheExistingChildren)
{
    ZentrelAudioProcessor p;
    setParameter (p, bandId (7, bandDynSource), 1.0f);
    auto tree = p.parameters.copyState();
    tree.removeChild (paramChild (tree, bandId (7, bandDynSource)), nullptr);
    const auto before = tree.createCopy();

    // Band 7's source switch is missing from the tree passed in.
    const auto migrated = migrateParameterTree (tree);
    ASSERT_TRUE (migrated.isValid());
    ASSERT_EQ (migrated.getNumChildren(), tree.getNumChildren() + 1);

    // The added PARAM goes after all existing children.
    const auto added = migrated.getChild (migrated.getNumChildren() - 1);
    EXPECT_TRUE (added.hasType (StateTreeIds::param));
    EXPECT_EQ (added["id"].toString(), bandId (7, bandDynSource));
    // The added value is a double, not the text form a loaded tree would carry.
    EXPECT_TRUE (added["value"].isDouble());
    EXPECT_EQ ((double) added["value"], 0.0);

    // The input is left alone and shares nothing with the result.
    EXPECT_TRUE (tree.isEquivalentTo (before));
    // Identity differs even for the first child, so the result is a deep copy.
    EXPECT_FALSE (migrated.getChild (0) == tree.getChild (0));
}

TEST (StateMigration, CompleteTreeComesOutEqualAsACopy)
{
    ZentrelAudioProcessor p;
    p.setPresetName ("Warm");
    const auto tree = p.parameters.copyState();
    const auto migrated = migrateParameterTree (tree);
    EXPECT_TRUE (migrated.isEquivalentTo (tree));
    // Equal contents but a different tree object.
    EXPECT_FALSE (migrated == tree);
}

TEST (StateMigration, OnlyParameterTreesMigrate)
{
    EXPECT_FALSE (migrateParameterTree ({}).isValid());
    EXPECT_FALSE (migrateParameterTree (juce::ValueTree ("ORLIXEQ")).isValid());
    EXPECT_FALSE (migrateParameterTree (juce::ValueTree ("parameters")).isValid());
    // The type check is case-sensitive.
    EXPECT_TRUE (migrateParameterTree (juce::ValueTree ("PARAMETERS")).isValid());
}

TEST (StateMigration, DropsValuesThatAreNotFiniteNumbers)
{
    juce::ValueTree tree ("PARAMETERS");
    const std::pair<juce::var, bool> cases[] {
        { "nan", false }, { "-NaN", false }, { "inf", false }, { "-inf", false }, { "1e999", false },
        { "1e39", false }, { std::numeric_limits<double>::infinity(), false }, { std::nan (""), false },
        { "3.5", true }, { "-0", true }, { 12, true }, { true, true }, { "1e30", true }, { "", true },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", "p" + juce::String (i) }, { "value", cases[i].first } }), nullptr);

    const auto migrated = migrateParameterTree (tree);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto child = paramChild (migrated, "p" + juce::String (i));
        // Only the value property is dropped; the PARAM and its id remain.
        EXPECT_EQ (child.hasProperty ("value"), cases[i].second) << cases[i].first.toString();
        EXPECT_EQ (child["id"].toString(), "p" + juce::String (i));
    }
}
