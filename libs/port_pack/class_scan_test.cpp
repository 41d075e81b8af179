// The class scan over classes javac builds: stand-in game classes are compiled beside
// the mod's, and only the mod's are scanned, as in a mod jar.
#include "port_pack/class_scan.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"
#include "support/real_jdk_fixture.hpp"
#include "support/temp_root.hpp"

namespace varneth::port_pack {
namespace {

namespace fs = std::filesystem;

// Each pair is a path under src and the Java text written there. Only classes in package mod are
// read back, so one more of those raises the expected class count and may shift the feature
// counts; classes in the other packages just let the mod's compile.
std::vector<std::pair<std::string, std::string>> const k_sources = {
    {"net/minecraft/world/level/block/Block.java",
     "package net.minecraft.world.level.block; public class Block { public Object getShape() { return null; } }"},
    {"net/minecraft/world/item/Item.java", "package net.minecraft.world.item; public class Item {}"},
    {"net/minecraft/world/inventory/SampleMenu.java", "package net.minecraft.world.inventory; public class SampleMenu {}"},
    {"net/minecraft/world/MenuProvider.java", "package net.minecraft.world; public interface MenuProvider {}"},
    {"com/mojang/brigadier/CommandDispatcher.java", "package com.mojang.brigadier; public class CommandDispatcher {}"},
    {"net/neoforged/neoforge/event/entity/SampleEvent.java",
     "package net.neoforged.neoforge.event.entity; public class SampleEvent { public static class Inner {} }"},
    {"net/neoforged/neoforge/event/RegisterSampleEvent.java",
     "package net.neoforged.neoforge.event; public class RegisterSampleEvent {}"},
    {"org/spongepowered/asm/mixin/Mixin.java", "package org.spongepowered.asm.mixin; public @interface Mixin {}"},
    {"mod/ShapeBlock.java",
     "package mod; public class ShapeBlock extends net.minecraft.world.level.block.Block { public Object getShape() { "
     "return this; } }"},
    {"mod/MachineBlock.java",
     "package mod; public class MachineBlock extends net.minecraft.world.level.block.Block { public void use() {} "
     "public Object getShape() { return this; } }"},
    {"mod/BaseBlock.java", "package mod; public class BaseBlock extends net.minecraft.world.level.block.Block { "
                           "public void method_1234() {} }"},
    {"mod/ObfBlock.java", "package mod; public class ObfBlock extends BaseBlock {}"},
    {"mod/Wand.java", "package mod; public class Wand extends net.minecraft.world.item.Item { public void use() {} "
                      "public boolean isFoil() { return true; } }"},
    {"mod/MyMenu.java", "package mod; public class MyMenu extends net.minecraft.world.inventory.SampleMenu {}"},
    {"mod/Provider.java", "package mod; public class Provider implements net.minecraft.world.MenuProvider {}"},
    {"mod/Listener.java",
     "package mod; public class Listener { static Object[] seen() { return new Object[] { "
     "net.neoforged.neoforge.event.entity.SampleEvent.Inner.class, "
     "net.neoforged.neoforge.event.RegisterSampleEvent.class, com.mojang.brigadier.CommandDispatcher.class }; } }"},
    {"mod/Hooks.java", "package mod; @org.spongepowered.asm.mixin.Mixin public class Hooks {}"},
};

// The expected counts follow from k_sources. MyMenu extends a class of the inventory package and
// Provider implements MenuProvider, which makes Menu 2, so implemented interfaces count like
// superclasses. Listener only names its classes in an array, which is enough for one Command and
// one Events.
TEST(ClassScan, WhatLivesInTheClasses) {
    testing::TempRoot root;
    std::vector<std::string> args = {"-d", (root.path() / "out").string()};
    for (auto const& [path, source] : k_sources) {
        // All sources go to a single javac run, so the mod's classes find the game classes they
        // extend without a class path.
        args.push_back(root.write("src/" + path, source).string());
    }
    auto built = base::run_capture({.program = prepare::k_real_jdk / "bin/javac", .args = args});
    // A javac that could not be run has only an error, while one that refused the sources has its
    // stderr; ASSERT stops here because the directory read next would be missing or incomplete.
    ASSERT_TRUE(built && built->status.code == 0) << (built ? built->stderr_text : built.error());
    std::vector<std::string> files;
    for (auto const& entry : fs::directory_iterator(root.path() / "out/mod")) {
        files.push_back(base::read_whole_file(entry.path()).value());
    }
    // Taken before the extra entries, so it stands for the nine mod classes; none of the three
    // entries added next may raise it.
    auto count = files.size();
    files.push_back(files.front());  // a class given twice counts once
    // The four bytes that open a class file with nothing behind them: the start looks right but
    // the content ends there, unlike the plain text in the next entry.
    files.emplace_back("\xCA\xFE\xBA\xBE");
    files.emplace_back("not a class");

    auto code = scan_classes(files);
    EXPECT_EQ(code.classes, count);
    // The whole map is compared, so a feature that wasn't found must be absent rather than present
    // with 0.
    EXPECT_EQ(code.features, (std::map<FeatureKind, std::uint64_t>{{FeatureKind::BlockBehaviour, 1},
                                                                   {FeatureKind::BlockShape, 1},
                                                                   {FeatureKind::ItemBehaviour, 1},
                                                                   {FeatureKind::Menu, 2},
                                                                   {FeatureKind::Command, 1},
                                                                   {FeatureKind::Events, 1},
                                                                   {FeatureKind::Mixin, 1},
                                                                   {FeatureKind::Unread, 2}}));
    // The reference is to SampleEvent.Inner, yet the outer class is the name recorded;
    // RegisterSampleEvent is referred to as well but is a set-up event and stays out.
    EXPECT_EQ(code.events, (std::set<std::string>{"SampleEvent"}));
    // MachineBlock also overrides getShape, which is no behaviour method, so only use is listed.
    EXPECT_EQ(code.examples.at("MachineBlock"), (std::vector<std::string>{"use"}));
    // ObfBlock declares no method itself: the example comes from BaseBlock, so the scan follows
    // superclasses among the files given.
    EXPECT_EQ(code.examples.at("ObfBlock"), (std::vector<std::string>{"method_1234"}));
    EXPECT_EQ(code.examples.at("Wand"), (std::vector<std::string>{"use"}));
    EXPECT_EQ(scan_classes({}), Code{});
}

// The near misses matter most here: blockish/X shows that the block package is matched as a bare
// prefix, and sub/MobEffect that an effect must sit directly in its package. A name such as
// class_1234 gives Unread, whereas an ordinary name with no rule, such as Top, gives nothing.
TEST(ClassScan, GameClassesAndEvents) {
    struct Case {
        char const* name;
        std::optional<FeatureKind> feature;
    } cases[] = {
        {"net/minecraft/world/level/block/entity/ChestBlockEntity", FeatureKind::BlockEntity},
        {"net/minecraft/world/level/block/entity/sample/X", FeatureKind::BlockBehaviour},
        {"net/minecraft/world/level/blockish/X", FeatureKind::BlockBehaviour},
        {"net/minecraft/world/inventory/SampleSlot", std::nullopt},
        {"net/minecraft/world/effect/MobEffect", FeatureKind::Effect},
        {"net/minecraft/world/effect/sub/MobEffect", std::nullopt},
        {"net/minecraft/class_1234", FeatureKind::Unread},
        {"net/minecraft/Top", std::nullopt},
        {"net/minecraft/client/gui/components/Button", FeatureKind::Screen},
        {"org/other/Block", std::nullopt},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(feature_of_minecraft_class(c.name), c.feature) << c.name;
    }
    EXPECT_TRUE(is_setup_event("net/fabricmc/fabric/api/event/lifecycle/SampleEvents"));
    EXPECT_TRUE(is_setup_event("net/neoforged/neoforge/event/RegisterSampleEvent"));
    EXPECT_FALSE(is_setup_event("net/neoforged/neoforge/event/entity/SampleEvent"));
    EXPECT_FALSE(is_block_behaviour_method("getShape"));
    EXPECT_TRUE(is_block_behaviour_method(""));
    EXPECT_FALSE(is_item_behaviour_method("isFoil"));
    EXPECT_TRUE(is_item_behaviour_method("use"));
}

}  // namespace
}  // namespace varneth::port_pack
