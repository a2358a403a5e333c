// The device table's address before the table was linked: the program stops
// with a failure status (a separate program, so nothing has linked it).
#include <gtest/gtest.h>

#include "opt/device_event.h"

namespace {

TEST(DeviceTableDeathTest, AddressBeforeLinkStops)
{
    EXPECT_EXIT(get_dev_event_address(), ::testing::ExitedWithCode(EXIT_FAILURE), "before it was linked");
}

TEST(DeviceTable, LinkFillsEverySlot)
{
    DevEvent table;
    ASSERT_EQ(link_dev_event(&table), 0);
    EXPECT_EQ(get_dev_event_address(), &table);
    EXPECT_EQ(table.open_key_device, &open_key_device);
    EXPECT_EQ(table.fpga.open_fpga_device, &open_fpga_device);
    EXPECT_EQ(table.fpga.write_fpga_device, &write_fpga_device);
    EXPECT_EQ(table.read_slave_usb_device, &read_slave_usb_device);
    EXPECT_EQ(table.get_fb_addr, &get_fb_addr);
    EXPECT_EQ(table.i2c.open_i2c_device, &open_i2c_device);
    EXPECT_EQ(table.i2c.write_i2c, &write_i2c);
    EXPECT_EQ(table.write_gpio_device, &write_gpio_device);
}

}  // namespace
