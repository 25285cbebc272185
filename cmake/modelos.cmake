# The diskette templates: empty Paradox tables in the two diskette layouts, written at build
# time into saida/ beneath the program folder by a small generator that uses the store's writer.
add_executable(gera_modelos ${CMAKE_SOURCE_DIR}/src/store/ferramentas/gera_modelos.cpp)
target_link_libraries(gera_modelos PRIVATE orve_store)
# The generator is a build tool, not part of the program folder.
set_target_properties(gera_modelos PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ferramentas)

set(ORVE_PASTA_MODELOS ${ORVE_PASTA_PROGRAMA}/saida)
set(ORVE_MODELOS ${ORVE_PASTA_MODELOS}/cadastro.DB ${ORVE_PASTA_MODELOS}/movimento.DB)
add_custom_command(
  OUTPUT ${ORVE_MODELOS}
  COMMAND gera_modelos ${ORVE_PASTA_MODELOS}
  DEPENDS gera_modelos
  COMMENT "Gerando os modelos do disquete em ${ORVE_PASTA_MODELOS}"
  VERBATIM)
add_custom_target(modelos_saida ALL DEPENDS ${ORVE_MODELOS})
add_dependencies(VisualOrve modelos_saida)

# The Paradox tests also check the templates the build produced.
if(TARGET tst_paradox)
  add_dependencies(tst_paradox modelos_saida)
  target_compile_definitions(tst_paradox PRIVATE ORVE_PASTA_MODELOS="${ORVE_PASTA_MODELOS}")
endif()
