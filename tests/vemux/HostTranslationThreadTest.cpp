#include "vemux/Host/Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Readers on several threads share the cache: lookups that hit run side by side, misses insert
// one at a time, and every text a thread receives is the one it asked for and stays so.
TEST(HostTranslationThreads, ConcurrentReadersGetTheirOwnTexts)
{
  constexpr int kThreads = 8;
  constexpr int kMessages = 200;
  constexpr int kRounds = 20;
  std::vector<std::string> messages;
  for (int i = 0; i < kMessages; i++)
    messages.push_back("Message number " + std::to_string(i));

  std::atomic<int> wrong{0};
  std::vector<std::vector<Host::TranslatedText>> received(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
  {
    threads.emplace_back([&, t] {
      const std::string context = t % 2 == 0 ? "Even" : "Odd";
      for (int round = 0; round < kRounds; round++)
      {
        for (int i = 0; i < kMessages; i++)
        {
          // Each thread walks the messages from its own starting point.
          const std::string& message = messages[(i + t * 25) % kMessages];
          const Host::TranslatedText text = Host::LookupTranslationString(context, message);
          if (std::string_view(text.text, text.length) != message || text.text[text.length] != '\0')
            wrong++;
          received[t].push_back(text);
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);

  // Everything handed out still reads as it did.
  for (int t = 0; t < kThreads; t++)
  {
    for (size_t i = 0; i < received[t].size(); i++)
    {
      const std::string& message = messages[(i % kMessages + t * 25) % kMessages];
      ASSERT_EQ(std::string_view(received[t][i].text, received[t][i].length), message);
    }
  }
  // Once cached, a text is answered from one place.
  for (const std::string& message : messages)
    EXPECT_EQ(Host::LookupTranslationAsCString("Even", message), Host::LookupTranslationAsCString("Even", message));
}
