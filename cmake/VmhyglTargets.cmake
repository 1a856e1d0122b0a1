# Shared conventions for the project's targets.

# Precompiled Qt headers keep rebuilds short.
function(vmhygl_use_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QObject> <QtCore/QVariant> <QtCore/QDateTime>)
endfunction()

# A Qt Test executable registered with CTest; widget tests run offscreen.
function(vmhygl_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VMHYGL_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 300)
endfunction()

# Runs an added test once more with the server on PostgreSQL (a database of its own in the
# throwaway cluster of tests/server, fixture pgcluster). Label "postgresql".
function(vmhygl_test_on_postgres name)
  add_test(NAME ${name}_pg COMMAND ${name})
  set_tests_properties(${name}_pg PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VMHYGL_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};VMHYGL_TEST_ENGINE=postgresql;VMHYGL_PG_DIR=${CMAKE_BINARY_DIR}/pgcluster"
    FIXTURES_REQUIRED pgcluster
    LABELS postgresql
    TIMEOUT 300)
endfunction()
