exporter bundle rules 1
settings: exporters-v1 --release -proc:none -encoding UTF-8
server: VanillaHeightmapOracle VanillaBlockLandingOracle VanillaEntityAttributeOracle VanillaPlayerHealthOracle VanillaDamageSourceOracle VanillaCollisionOracle VanillaFaceVisibilityOracle VanillaGameplayFactsExporter VanillaEntityTypesExporter VanillaBlockBehaviourExporter VanillaDataFixTablesExporter VanillaCommandParseOracle VanillaCreativeTabsExporter VanillaSimpleBlockOracle VanillaStructureBlockExporter PrepareWorker
client: VanillaBlockStateBindingOracle VanillaEntityModelExporter VanillaMobDataExporter PrepareWorker
javac: -encoding UTF-8 -cp {classpath} -sourcepath mods/varneth/src/test/java -d {side} {mains}
verify: -Xverify:all -cp {side}:{classpath} dev.varnethlab.parity.PrepareWorker validate {side}
