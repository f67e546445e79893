# The audio mixer's rules: queues, gains, mixing and saturation, on small hand-made chunks.
quorv_add_test(audio_mixer_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_mixer_test.cpp LIBS quorv_audio_mixer)
